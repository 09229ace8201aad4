// The history file, line by line as it is loaded, and what the dashboard makes of the records
// read: their summary lines and times.
#include "fuzzsupport.h"

#include "core/history.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::temporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = kf::bytesOf(data, size).toByteArray();
    QList<kv::HistoryRecord> records;
    for (const QByteArray& line : text.split('\n')) {
        if (std::optional<kv::HistoryRecord> record = kv::HistoryRecord::fromJsonLine(line)) {
            kv::isMemoryCleanup(*record);
            kv::historyTimeText(record->t);
            records.append(std::move(*record));
        }
    }
    kv::historySummaryLines(kv::pruneHistory(records, 16));
    return 0;
}
