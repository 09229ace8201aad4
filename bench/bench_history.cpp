// History::load of a file at its trim size, as the dashboard and the reboot advice read it.
#include "bench.h"

#include "core/globals.h"
#include "core/history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

// Writes made-up records where History::path points once the process values use a temporary
// folder, then times loading them. The switch affects the whole process, so both exits after it
// put the real home back for the benchmarks that follow.
void benchHistoryLoad() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvrin-bench-XXXXXX"));
    if (!dir.isValid()) {
        kb::fail("no temporary folder for the fixture");
        return;
    }
    const QString realHome = kv::home;
    kv::initProcessValues(dir.path(), false);
    QDir().mkpath(kv::supportDir);

    constexpr int records = 3000;
    QByteArray text;
    for (int i = 0; i < records; ++i) {
        kv::HistoryRecord r;
        // Records lie ten minutes apart, so 3,000 of them span 2,999 x 600 s, a little under 21
        // days.
        r.t = 1.7e9 + i * 600.0 + 0.123;
        // Indexes 99, 199 and so on up to 2999 become clean records: 30 in all, against 2,970
        // samples. Only those 30 carry the note, the earlier readings and the plans.
        r.kind = i % 100 == 99 ? QStringLiteral("clean") : QStringLiteral("sample");
        r.swapUsed = 3.2e9 + i * 1000.5;
        r.swapTotal = 8589934592;
        r.compressed = 1.1e9 + i;
        r.diskFree = 8.5e10 - i * 4096.0;
        r.kernel = 1 + i % 2;
        r.bootTime = 1699990000;
        if (r.kind == QLatin1String("clean")) {
            r.note =
                QStringLiteral("iOS 시뮬레이터 끄기·정리 + 2시간 넘게 작동하지 않는 빌드·시험 도구 끝내기");
            r.preSwapUsed = 4e9;
            r.preCompressed = 1.5e9;
            r.preDiskFree = 8e10;
            r.preKernel = 2;
            r.plans = QStringList{kv::cleanupPlanSims, kv::cleanupPlanProcs};
        }
        text += *r.toJsonLine() + '\n';
    }
    QFile file(kv::History::path());
    // A short write counts as a failure too, since a cut file would hold fewer records than the
    // check below expects.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        kb::fail("cannot write the fixture's history file");
        kv::initProcessValues(realHome, false);
        return;
    }
    // Closing flushes what QFile still buffers, so the loads below read the whole text.
    file.close();

    qsizetype loaded = 0;
    // Each run overwrites loaded, so the check further down sees the count of the last one.
    const double ms = kb::medianMs(21, [&] { loaded = kv::History::load().size(); });
    std::printf(
        "History::load of %d records (%lld bytes): %.2f ms median of 21 (target < 20 ms), %lld read\n",
        records, static_cast<long long>(text.size()), ms, static_cast<long long>(loaded));
    if (loaded != records) kb::fail("History::load did not read every record of the fixture");
    // The dashboard's refreshes read a file that changed minutes ago: once its times have settled
    // the records are given again without parsing.
    QThread::sleep(3);
    // This load is left out of the timing, so the median that follows covers only repeated reads.
    kv::History::load();
    const double again = kb::medianMs(21, [&] { loaded = kv::History::load().size(); });
    std::printf("the same file read again, unchanged for seconds: %.3f ms median of 21, %lld read\n", again,
                static_cast<long long>(loaded));
    if (loaded != records) kb::fail("History::load of the unchanged file did not give every record");
    kv::initProcessValues(realHome, false);
}

} // namespace

KELVRIN_BENCH(historyLoad, "history", benchHistoryLoad)
