#pragma once
// The history file: one compact JSON object per line in the support folder, oldest first.
// Periodic samples, the first values after a reboot, and the values before and after a cleanup.
// Its record and line format (historyrecord), the file with its lock (historyfile), the trim
// (historytrim), the sampling (historysampling) and the summaries (historysummary) each have a
// file of their own; this header is what callers use.
#include "core/historyrecord.h"
#include "core/historysummary.h"
#include "core/historytrim.h"
#include "core/types.h"

namespace kv::History {

inline constexpr double sampleInterval = 600;

QString path();
// Every readable record in file order; a line that is not a record is skipped.
QList<HistoryRecord> load();
// Adds the record as the last line; false when nothing could be written.
bool append(const HistoryRecord& record);
// Writes the first, the periodic or the boot record when one is due.
void sampleIfDue(const Snapshot& snapshot);
// Forgets this run's last record, as at program start.
void resetForTest();

} // namespace kv::History
