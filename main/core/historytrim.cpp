/*
 * Decides which history records survive a trim and rewrites the file with them. prunedIndices
 * makes the choice; pruneHistory applies it to records and trimIfDue to the stored lines.
 */
#include "core/historytrim.h"

#include "core/history.h"
#include "core/historyfile.h"
#include "core/runner.h"

namespace kv {

// The result can exceed maximum. With five records, a boot at index 2 and maximum 2, the newest
// are 3 and 4, the boot marks 1 and 2, and only 0 is dropped.
QList<qsizetype> prunedIndices(const QList<HistoryRecord>& records, qsizetype maximum) {
    const qsizetype count = records.size();
    QList<qsizetype> kept;
    if (count <= maximum) {
        kept.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            kept.append(i);
        return kept;
    }
    QList<bool> marked(count, false);
    for (qsizetype i = 0; i < count; ++i) {
        if (records[i].kind == historyKindSample) continue;
        marked[i] = true;
        if (i > 0) marked[i - 1] = true; // the state just before a reboot or a cleanup
    }
    const qsizetype newestFrom = count - maximum;
    kept.reserve(maximum + 64);
    for (qsizetype i = 0; i < count; ++i)
        if (i >= newestFrom || marked[i]) kept.append(i);
    return kept;
}

// Keeps the same records as a trim of the file would with this maximum, but leaves the file alone.
QList<HistoryRecord> pruneHistory(const QList<HistoryRecord>& records, qsizetype maximum) {
    if (records.size() <= maximum) return records;
    QList<HistoryRecord> kept;
    for (const qsizetype i : prunedIndices(records, maximum))
        kept.append(records[i]);
    return kept;
}

namespace historyfile {

void trimIfDue(const LoadedHistory& loaded, const HistoryRecord& record) {
    const QList<HistoryRecord>& records = loaded.records;
    const std::optional<QByteArray> newLine = record.toJsonLine();
    // A file grown past the read limit is trimmed too, to the records that were read.
    if (!newLine || (records.size() <= History::trimAbove && !loaded.cut)) return;
    // loaded was read before record was appended, so the record joins both lists here. They must
    // stay parallel, since indices chosen from all select from lines.
    QList<HistoryRecord> all = records;
    all.append(record);
    QList<QByteArray> lines = loaded.lines;
    lines.append(*newLine);
    QList<QByteArray> kept;
    for (const qsizetype i : prunedIndices(all, History::trimKeep))
        kept.append(lines[i]);
    if (!rewriteUnlocked(kept)) log(QStringLiteral("history: trim failed: ") + History::path());
}

} // namespace historyfile

} // namespace kv
