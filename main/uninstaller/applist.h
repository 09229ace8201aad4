#pragma once
// The app list as the Uninstall page shows it: the search, the four last-use groups, the eight
// sort orders and which app counts as selected. Computed afresh from the page's state; nothing
// is stored.
#include "uninstaller/appscan.h"

namespace kv {

// The last-use group of an app at now (seconds since 1970): 0 recent, 1 unused for 90 days or
// more, 2 unknown (traces only), 3 none.
int lastUseGroup(const AppRec& app, double now);
// The apps of the group picker's value g (1 to 4), over the whole list.
qsizetype groupCount(const QList<AppRec>& apps, int g, double now);

// The words of a query: composed, lowercased, split at spaces and tabs only.
QStringList queryWords(const QString& query);
// Search, then the group filter (0 every group), then the sort order, stably.
QList<AppRec> visibleApps(const QList<AppRec>& apps, const QString& query, int group, int sort, double now);
// selID when that app is visible, else the first visible app's path, else absent.
std::optional<QString> effectiveSelection(const QList<AppRec>& visible, const std::optional<QString>& selID);

// The sort menu's labels, tags 0 to 7.
QString sortOptionLabel(int sort);

} // namespace kv
