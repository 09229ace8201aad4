#pragma once
// The processes behind each memory user of a snapshot, under the same labels the culprits use.
#include "core/types.h"

#include <QHash>

namespace kv {

// Label -> its processes, largest first (stable), at most 60 each. Labels without a process are absent.
QHash<QString, QList<DashProc>> procsByCulprit(const Snapshot& snapshot);

inline constexpr qsizetype maxProcsPerRow = 60;

} // namespace kv
