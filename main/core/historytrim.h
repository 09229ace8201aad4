#pragma once
// How the history file is kept small: past trimAbove records it is cut to the newest trimKeep,
// keeping every reboot and cleanup record with the one before it.
#include "core/historyrecord.h"

#include <QList>

namespace kv {

namespace History {
inline constexpr qsizetype trimAbove = 3000; // the file is trimmed when it holds more records
inline constexpr qsizetype trimKeep = 1500;
} // namespace History

QList<HistoryRecord> pruneHistory(const QList<HistoryRecord>& records, qsizetype maximum);
// Which records a trim keeps, in file order.
QList<qsizetype> prunedIndices(const QList<HistoryRecord>& records, qsizetype maximum);

namespace historyfile {
struct LoadedHistory;
// After record was appended to the file read as loaded, with the lock still held: trims the
// file when it holds more than trimAbove records or was read only in part.
void trimIfDue(const LoadedHistory& loaded, const HistoryRecord& record);
} // namespace historyfile

} // namespace kv
