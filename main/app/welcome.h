#pragma once
// The first-run welcome: where the status item is, and what can be done right now, measured but
// not done.
#include "app/modal.h"
#include "app/planner.h"
#include "storage/storageitem.h"

#include <QStringList>

namespace kv {

inline constexpr double welcomeBrowserCacheMin = 52428800; // 50 MB

// The gain of a plan as the welcome and the plan sheet word it: "Memory about 1.2GB", then
// "Disk about 350MB", each only when above 0, joined by separator.
QString gainText(double mem, double disk, const QString& separator);

// One line per plan that has lines ("• title — gains"), then the closed browsers' caches chosen
// by default when they come to more than 50 MB.
QStringList welcomeLines(const QList<Plan>& plans, const QList<StorageItem>& items);

// The welcome alert for the lines: with lines, the Optimize button and "Later"; without, "OK".
ModalAlert welcomeAlert(const QStringList& lines);

} // namespace kv
