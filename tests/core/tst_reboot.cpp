/*
 * Checks when a reboot is advised and in which words. systemProcesses picks the system's own large
 * processes out of a snapshot, lastMemoryCleanupSwapDrop reads the effect of the last memory
 * cleanup from the history, and rebootAdvice weighs such results together with uptime, swap and
 * memory. The history's home, the /proc root and the clock are shared state, so init replaces them
 * before each test and each data row, and cleanup puts them back.
 */
#include "core/clock.h"
#include "core/history.h"
#include "core/reboot.h"
#include "platform/procfs.h"
#include "testmain.h"
#include "testutil.h"

#include <QFile>
#include <QtTest>
#include <memory>

namespace {
constexpr double GB = 1073741824.0;
const QString noReboot = QStringLiteral("재부팅 필요 없음 — 아래 비우기와 큰 프로그램 닫기로 됩니다");
const QString advise = QStringLiteral("재부팅을 권합니다");

// Sets one size and keeps the other out of play. With a footprint the resident size is only 1 KB,
// so a rule that read the wrong field would see almost nothing; without one the footprint stays at
// its default and the bytes go in as KB.
kv::ProcInfo process(const QString& comm, double bytes, bool asFootprint = true) {
    kv::ProcInfo p;
    p.comm = comm;
    if (asFootprint) {
        p.footprint = bytes;
        p.rssKB = 1;
    } else {
        p.rssKB = static_cast<qint64>(bytes / 1024);
    }
    return p;
}

QString processReason(const QString& name, const QString& size) {
    return name + QStringLiteral(" 가 메모리 ") + size +
           QStringLiteral(" 를 차지 중 — 앱이 끌 수 없고 재부팅으로만 줄어듭니다");
}
} // namespace

using SystemProcesses = QList<kv::SystemProcess>;
using OptionalDouble = std::optional<double>;
// QTest::addColumn and QFETCH need a metatype for these column types.
Q_DECLARE_METATYPE(SystemProcesses)
Q_DECLARE_METATYPE(OptionalDouble)

class RebootTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;
    std::unique_ptr<QTemporaryDir> proc;
    QString oldProcRoot;
    double now = 1.8e9;

    // Adds a cleanup that happened age seconds before now, with the swap in use before it (pre)
    // and after it. Callers that add several append the oldest first.
    void appendClean(double age, double pre, double after, const QString& note,
                     const QStringList& plans = {}) {
        kv::HistoryRecord r;
        r.t = now - age;
        r.kind = QStringLiteral("clean");
        r.swapUsed = after;
        r.preSwapUsed = pre;
        r.preCompressed = 0;
        r.preDiskFree = 0;
        r.preKernel = 1;
        r.note = note;
        r.plans = plans;
        // A failing QVERIFY leaves only this helper: the calling test is marked as failed but runs
        // on.
        QVERIFY(kv::History::append(r));
    }

private slots:
    void init() {
        home = std::make_unique<kt::TempHome>();
        proc = std::make_unique<QTemporaryDir>();
        oldProcRoot = kv::platform::procRoot();
        kv::platform::setProcRoot(proc->path());
        now = 1.8e9;
        // The lambda reads the member at each call, so changing now in a test moves the clock.
        kv::Clock::setForTest([this] { return now; });
    }
    // The clock must not keep a lambda that points to this object, and the old /proc root has to
    // be back before the temporary folder is deleted.
    void cleanup() {
        kv::Clock::setForTest({});
        kv::platform::setProcRoot(oldProcRoot);
        proc.reset();
        home.reset();
    }

    // The app bundle, the XPC service, node, the tool under a home folder and the bare path /usr
    // are larger than the three processes expected. As the result is sorted largest first, one let
    // in by mistake would show at the front. The 0.2 GB systemd and the 0.5 GB mds are left out as
    // well.
    void systemProcesses() {
        kv::Snapshot s;
        s.procs << process("/usr/lib/systemd/systemd", 0.2 * GB) << process("/usr/bin/Xorg", 1.0 * GB, false)
                << process("/System/Library/PrivateFrameworks/SkyLight.framework/Resources/WindowServer",
                           3 * GB)
                << process("kernel_task", 2 * GB)
                << process("/System/Applications/Big.app/Contents/MacOS/Big", 9 * GB)
                << process("/System/Library/Frameworks/X.framework/XPCServices/y.xpc/Contents/MacOS/y",
                           8 * GB)
                << process("/opt/homebrew/bin/node", 7 * GB) << process("/Users/me/usr/bin/tool", 6 * GB)
                << process("/usr", 5 * GB) << process("/usr/sbin/mds", 0.5 * GB);
        const auto found = kv::systemProcesses(s);
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].name, QStringLiteral("WindowServer"));
        QCOMPARE(found[0].bytes, 3 * GB);
        QCOMPARE(found[1].name, QStringLiteral("kernel_task"));
        QCOMPARE(found[2].name, QStringLiteral("Xorg"));
        QCOMPARE(found[2].bytes, 1.0 * GB); // the resident size when no footprint is known
        QVERIFY(kv::systemProcesses(kv::Snapshot()).isEmpty());
    }

    // The rows pin these limits: WindowServer above 2.5 GB, kernel_task somewhere between 2.9 and
    // 3.1 GB, other system processes above 1.5 GB. Uptime counts from 14 days, and a cleanup when
    // it freed less than 5 %, both only with swap at half the memory or more.
    void advice_data() {
        QTest::addColumn<SystemProcesses>("procs");
        QTest::addColumn<OptionalDouble>("drop");
        QTest::addColumn<OptionalDouble>("days");
        QTest::addColumn<double>("swap");
        QTest::addColumn<double>("memory");
        QTest::addColumn<QStringList>("lines");
        const SystemProcesses none;
        const OptionalDouble no;
        const QString uptime14 =
            QStringLiteral("켠 지 14일, 스왑에 8.0GB (메모리 16.0GB의 절반 이상)를 쓰는 중");

        QTest::newRow("long uptime, swap at 40 %")
            << none << no << OptionalDouble(20) << 6.4 * GB << 16 * GB << QStringList{noReboot};
        QTest::newRow("WindowServer at exactly 2.5 GB") << SystemProcesses{{"WindowServer", 2.5 * GB}} << no
                                                        << no << 0.0 << 16 * GB << QStringList{noReboot};
        QTest::newRow("WindowServer at 2.6 GB")
            << SystemProcesses{{"WindowServer", 2.6 * GB}} << no << no << 0.0 << 16 * GB
            << QStringList{advise, processReason("WindowServer", "2.6GB")};
        QTest::newRow("other system process at 1.6 GB")
            << SystemProcesses{{"mds_stores", 1.6 * GB}} << no << no << 0.0 << 16 * GB
            << QStringList{advise, processReason("mds_stores", "1.6GB")};
        QTest::newRow("other system process at exactly 1.5 GB")
            << SystemProcesses{{"Xorg", 1.5 * GB}} << no << no << 0.0 << 16 * GB << QStringList{noReboot};
        QTest::newRow("kernel_task at 2.9 GB") << SystemProcesses{{"kernel_task", 2.9 * GB}} << no << no
                                               << 0.0 << 16 * GB << QStringList{noReboot};
        QTest::newRow("kernel_task at 3.1 GB, two reasons in order")
            << SystemProcesses{{"kernel_task", 3.1 * GB}, {"WindowServer", 2.7 * GB}} << no << no << 0.0
            << 16 * GB
            << QStringList{advise, processReason("kernel_task", "3.1GB"),
                           processReason("WindowServer", "2.7GB")};
        QTest::newRow("14.0 days, swap exactly half")
            << none << no << OptionalDouble(14.0) << 8 * GB << 16 * GB << QStringList{advise, uptime14};
        // Days are cut, not rounded, so 14.9 reads 14, and 13.99 in the next row does not count as
        // 14.
        QTest::newRow("14.9 days shows 14")
            << none << no << OptionalDouble(14.9) << 8 * GB << 16 * GB << QStringList{advise, uptime14};
        QTest::newRow("13.99 days") << none << no << OptionalDouble(13.99) << 8 * GB << 16 * GB
                                    << QStringList{noReboot};
        QTest::newRow("uptime unknown") << none << no << no << 8 * GB << 16 * GB << QStringList{noReboot};
        // With memory at 0, 8 GB of swap would pass as at least half of it, so an unknown memory
        // size has to rule these two reasons out.
        QTest::newRow("no physical memory: no uptime or cleanup reason")
            << none << OptionalDouble(1) << OptionalDouble(30) << 8 * GB << 0.0 << QStringList{noReboot};
        // 3.7 is cut to 3 in the text, and -20.5 further down becomes -20, so the cut goes toward
        // zero.
        QTest::newRow("cleanup freed 3 %")
            << none << OptionalDouble(3.7) << no << 8 * GB << 16 * GB
            << QStringList{advise, "방금 비웠는데도 스왑이 거의 줄지 않았습니다(3%)"};
        QTest::newRow("cleanup freed exactly 5 %")
            << none << OptionalDouble(5) << no << 8 * GB << 16 * GB << QStringList{noReboot};
        QTest::newRow("cleanup, swap below half")
            << none << OptionalDouble(3) << no << 7.9 * GB << 16 * GB << QStringList{noReboot};
        QTest::newRow("swap grew by 20.5 %")
            << none << OptionalDouble(-20.5) << no << 8 * GB << 16 * GB
            << QStringList{advise, "방금 비웠는데도 스왑이 거의 줄지 않았습니다(-20%)"};
        // Reasons come in a fixed order: processes, uptime, cleanup.
        QTest::newRow("all three kinds")
            << SystemProcesses{{"launchd", 2 * GB}} << OptionalDouble(0) << OptionalDouble(15) << 8 * GB
            << 16 * GB
            << QStringList{advise, processReason("launchd", "2.0GB"),
                           "켠 지 15일, 스왑에 8.0GB (메모리 16.0GB의 절반 이상)를 쓰는 중",
                           "방금 비웠는데도 스왑이 거의 줄지 않았습니다(0%)"};
    }
    void advice() {
        QFETCH(SystemProcesses, procs);
        QFETCH(OptionalDouble, drop);
        QFETCH(OptionalDouble, days);
        QFETCH(double, swap);
        QFETCH(double, memory);
        QFETCH(QStringList, lines);
        const kv::RebootAdvice a = kv::rebootAdvice(procs, drop, days, swap, memory);
        QCOMPARE(a.lines, lines);
        // A single line is the sentence that no reboot is needed; with advice, the headline is
        // followed by at least one reason.
        QCOMPARE(a.need, lines.size() > 1);
    }

    // The drop is the share of the swap that was freed, in percent: 100 GB before and 97 GB after
    // give 3, and 10 GB growing to 12 GB gives -20. With no swap before, there is nothing to
    // divide by and no value.
    void swapDrop_data() {
        QTest::addColumn<double>("age");
        QTest::addColumn<double>("pre");
        QTest::addColumn<double>("after");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<OptionalDouble>("drop");
        const QString sims = QStringLiteral("iOS 시뮬레이터 끄기·정리");
        QTest::newRow("30 minutes ago, 3 %")
            << 1800.0 << 100 * GB << 97 * GB << sims << QStringList{} << OptionalDouble(3);
        QTest::newRow("two hours ago")
            << 7200.0 << 100 * GB << 97 * GB << sims << QStringList{} << OptionalDouble();
        QTest::newRow("no swap before") << 60.0 << 0.0 << GB << sims << QStringList{} << OptionalDouble();
        QTest::newRow("swap grew by 20 %")
            << 60.0 << 10 * GB << 12 * GB << sims << QStringList{} << OptionalDouble(-20);
        // The note follows the language of the UI, so here the plan words have to identify the
        // cleanup. Memory cleanups with an empty plan list are recognised by their note alone.
        QTest::newRow("English UI, marked by plan words")
            << 60.0 << 10 * GB << 9 * GB << "Shut down and tidy iOS simulators" << QStringList{"sims"}
            << OptionalDouble(10);
        QTest::newRow("German UI, marked by plan words")
            << 60.0 << 10 * GB << 9.5 * GB << "Entwicklungswerkzeuge beenden" << QStringList{"procs"}
            << OptionalDouble(5);
        QTest::newRow("command line, old note only")
            << 60.0 << 10 * GB << 9 * GB << "procs (명령줄)" << QStringList{} << OptionalDouble(10);
        QTest::newRow("storage cleanup only")
            << 60.0 << 10 * GB << 9 * GB << "storage (명령줄)" << QStringList{"storage"} << OptionalDouble();
    }
    void swapDrop() {
        QFETCH(double, age);
        QFETCH(double, pre);
        QFETCH(double, after);
        QFETCH(QString, note);
        QFETCH(QStringList, plans);
        QFETCH(OptionalDouble, drop);
        appendClean(age, pre, after, note, plans);
        const OptionalDouble got = kv::lastMemoryCleanupSwapDrop();
        QCOMPARE(got.has_value(), drop.has_value());
        if (drop) QVERIFY2(qAbs(*got - *drop) < 1e-9, qPrintable(QString::number(*got)));
    }

    // Only the newest memory cleanup counts: newer storage cleanups are passed over, an older
    // memory cleanup is not looked at when the newest one is too old.
    void swapDropNewestMemoryCleanup() {
        // A drop of 1 %: (10 - 9.9) / 10. The two later records would give 50 % and 0 %, so the
        // result tells which record was used.
        appendClean(1200, 10 * GB, 9.9 * GB, "안드로이드 에뮬·Gradle 멈추기");
        appendClean(600, 10 * GB, 5 * GB, "Storage", {kv::cleanupPlanStorage});
        appendClean(300, 10 * GB, 10 * GB, "휴지통 비우기", {kv::cleanupPlanTrash});
        const OptionalDouble drop = kv::lastMemoryCleanupSwapDrop();
        QVERIFY(drop);
        QVERIFY(qAbs(*drop - 1) < 1e-9);
        now += 3000; // the memory cleanup is now 70 minutes old
        // The newest record is again a storage cleanup, so the answer still depends on the memory
        // cleanup, now 4200 seconds old and past the age limit.
        appendClean(0, 10 * GB, 10 * GB, "storage (명령줄)");
        QVERIFY(!kv::lastMemoryCleanupSwapDrop().has_value());
    }

    // Boot time and physical memory come from the kernel; an unreadable boot time is no uptime.
    void adviceOfASnapshot_data() {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<bool>("need");
        QTest::newRow("20 days up") << "btime " + QByteArray::number(qint64(1.8e9 - 20 * 86400)) + "\n"
                                    << true;
        QTest::newRow("2 days up") << "btime " + QByteArray::number(qint64(1.8e9 - 2 * 86400)) + "\n"
                                   << false;
        QTest::newRow("boot time unreadable") << QByteArray() << false;
    }
    // Only uptime can give a reason here: the snapshot has no processes and the test adds no
    // cleanup to the history. 16777216 kB is 16 GB and the 9 GB of swap is over half of it in each
    // row, so the boot time decides.
    void adviceOfASnapshot() {
        QFETCH(QByteArray, stat);
        QFETCH(bool, need);
        QVERIFY(kt::writeFile(proc->path() + "/meminfo", "MemTotal:       16777216 kB\nMemFree: 1 kB\n"));
        // The cpu line in front means btime has to be found beyond the first line. With no stat
        // file there is no boot time, and the swap alone must not lead to advice.
        if (!stat.isEmpty()) QVERIFY(kt::writeFile(proc->path() + "/stat", "cpu  1 2 3 4\n" + stat));
        kv::Snapshot s;
        s.swapUsed = 9 * GB;
        const kv::RebootAdvice a = kv::rebootAdvice(s);
        QCOMPARE(a.need, need);
        if (need)
            QCOMPARE(a.lines.value(1),
                     QStringLiteral("켠 지 20일, 스왑에 9.0GB (메모리 16.0GB의 절반 이상)를 쓰는 중"));
    }
};

KELVRIN_TEST(RebootTest)
#include "tst_reboot.moc"
