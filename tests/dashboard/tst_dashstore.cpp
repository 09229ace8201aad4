// The dashboard store: its pages, a pending plan's work, and the history it reads at most once a minute.
#include "testmain.h"
#include "testutil.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/history.h"
#include "dashboard/dashstore.h"
#include "platform/userdefaults.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Whole seconds, so times survive the conversion to integer seconds and can be compared exactly.
constexpr double t0 = 1800000000;

// Builds a record with fixed memory and disk figures, so tests can expect 2 GB compressed and 100
// GB free. The values from before a clean are filled in only when preSwap is given.
kv::HistoryRecord record(double t, const QString& kind, double swap = 0, std::optional<double> preSwap = {}) {
    kv::HistoryRecord r;
    r.t = t;
    r.kind = kind;
    r.swapUsed = swap;
    r.compressed = 2 * kv::bytesPerGB;
    r.diskFree = 100 * kv::bytesPerGB;
    // The note is unique per kind and second, for example clean1799999950 for a clean at t0 - 50.
    // The cast to an integer matters: a double this large would be printed in exponent form.
    r.note = kind + QString::number(qint64(t));
    // The four before-values come as a set, so a record has either all of them or none.
    if (preSwap) {
        r.preSwapUsed = preSwap;
        r.preCompressed = 3 * kv::bytesPerGB;
        r.preDiskFree = 90 * kv::bytesPerGB;
        r.preKernel = 1;
    }
    return r;
}

// Replaces the whole history with one JSON line per record; an empty list leaves an empty file.
// Every record passed in must be one that toJsonLine can write, since its result is used
// unchecked.
void writeHistory(const QList<kv::HistoryRecord>& records) {
    QByteArray text;
    for (const kv::HistoryRecord& r : records)
        text += *r.toJsonLine() + '\n';
    QVERIFY(kt::writeFile(kv::History::path(), text));
}

} // namespace

class DashStoreTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;
    // The time the code under test sees; a test moves the clock by assigning to it.
    double now = t0;

private slots:
    // Every test gets a new home and the clock back at t0, so no history or settings carry over
    // from the one before.
    void init() {
        home = std::make_unique<kt::TempHome>();
        now = t0;
        // The lambda reads the member at each call, so a later change to it takes effect without
        // setting the clock again.
        kv::Clock::setForTest([this] { return now; });
    }
    void cleanup() {
        // The clock function holds a pointer to this object, so it is taken away before anything
        // else is torn down.
        kv::Clock::setForTest({});
        home.reset();
    }

    // The eight pages in their case order, each with its raw value, symbol and titles.
    void pages_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("korean");
        QTest::newRow("overview") << 0 << "overview"
                                  << "gauge.with.dots.needle.50percent"
                                  << "Overview"
                                  << "개요";
        QTest::newRow("apps") << 1 << "apps"
                              << "square.stack.3d.up"
                              << "Apps"
                              << "앱별 사용량";
        QTest::newRow("uninstall") << 2 << "uninstall"
                                   << "trash"
                                   << "Uninstall apps"
                                   << "앱 삭제";
        QTest::newRow("history") << 3 << "history"
                                 << "chart.xyaxis.line"
                                 << "History"
                                 << "기록";
        QTest::newRow("tips") << 4 << "tips"
                              << "lightbulb"
                              << "Optimization tips"
                              << "시스템 최적화 Tip";
        QTest::newRow("ai") << 5 << "ai"
                            << "bubble.left.and.text.bubble.right"
                            << "Ask AI"
                            << "최적화 AI 상담";
        QTest::newRow("guide") << 6 << "guide"
                               << "book"
                               << "How to use"
                               << "이용 안내";
        QTest::newRow("settings") << 7 << "settings"
                                  << "gearshape"
                                  << "Settings"
                                  << "설정";
    }
    // The index is checked against the list's order, and the raw value is taken there and back, so
    // a renamed or moved page fails here.
    void pages() {
        QFETCH(int, index);
        QFETCH(QString, raw);
        QFETCH(QString, symbol);
        QFETCH(QString, english);
        QFETCH(QString, korean);
        const QList<kv::DashTab>& all = kv::allDashTabs();
        QCOMPARE(all.size(), 8);
        const kv::DashTab tab = all.at(index);
        QCOMPARE(kv::dashTabRaw(tab), raw);
        QCOMPARE(kv::dashTabFromRaw(raw), std::optional<kv::DashTab>(tab));
        QCOMPARE(kv::dashTabSymbol(tab), symbol);
        // The language is switched between two calls for the same tab, so a title must be looked
        // up each time and not kept from the first call.
        kv::defaults::setString("appLang", "ko");
        QCOMPARE(kv::dashTabTitle(tab), korean);
        kv::defaults::setString("appLang", "en");
        QCOMPARE(kv::dashTabTitle(tab), english);
    }

    // Matching is exact, including case: Overview is the page's English title, while its raw value
    // is overview.
    void otherRawValuesNameNoPage() {
        QCOMPARE(kv::dashTabFromRaw("Overview"), std::nullopt);
        QCOMPARE(kv::dashTabFromRaw(""), std::nullopt);
    }

    void hasWork() {
        kv::PendingPlan p;
        QVERIFY(!p.hasWork());
        p.items = {{"Idle tools", {}, {"xcodebuild: in use"}}};
        QVERIFY(!p.hasWork()); // skipped lines alone are no work
        p.items.append({"Simulators", {"Shut down 2"}, {}});
        QVERIFY(p.hasWork());
        // Each plan gets its own id when it is made, even with equal contents; the view's sheet is
        // matched to its plan by that id.
        QVERIFY(kv::PendingPlan{}.id != kv::PendingPlan{}.id);
    }

    void historyIsReadAtMostOncePerMinute() {
        // Both records become chart points, but only the clean one becomes a log row, hence the
        // sizes 2 and 1 below.
        writeHistory({record(t0 - 100, "sample"), record(t0 - 50, "clean", 1e9, 3e9)});
        kv::DashStore store;
        QSignalSpy changes(&store, &kv::DashStore::fieldChanged);
        store.reloadHistory(); // the first call always reads
        QCOMPARE(store.history().size(), 2);
        QCOMPARE(store.cleanLog().size(), 1);
        // One signal for the chart's list and one for the log.
        QCOMPARE(changes.size(), 2);

        writeHistory({record(t0 - 100, "sample")});
        // The limit is strict: at exactly 60 seconds the old lists stay, at 61 the file is read
        // again.
        now = t0 + 60;
        store.reloadHistory();
        QCOMPARE(store.history().size(), 2); // 60 s: unchanged
        now = t0 + 61;
        store.reloadHistory();
        QCOMPARE(store.history().size(), 1);
        QCOMPARE(store.cleanLog().size(), 0);

        // A clock set back does not freeze the lists.
        writeHistory({});
        // The last read was at t0 + 61, so the time since then is now -3661 seconds. A plain test
        // for more than 60 would refuse to read until the clock caught up.
        now = t0 - 3600;
        store.reloadHistory();
        QCOMPARE(store.history().size(), 0);
    }

    void whatTheListsKeep() {
        QList<kv::HistoryRecord> records;
        // These 955 samples, the 45 cleans and the one record after them make 1001, more than the
        // chart keeps.
        for (int i = 0; i < 955; ++i)
            records.append(record(t0 - 100000 + i, "sample"));
        // Odd records carry before-values and even ones do not, so both forms land side by side in
        // the log.
        for (int i = 0; i < 45; ++i)
            records.append(
                record(t0 - 1000 + i, "clean", 1e9, i % 2 ? std::optional<double>(4e9) : std::nullopt));
        records.append(record(t0 - 1, "Clean")); // another kind: a chart point, not a log row
        writeHistory(records);
        kv::DashStore store;
        store.reloadHistory();
        QCOMPARE(store.history().size(), 400);
        // The chart keeps the newest 400 of 1001, oldest first, so it starts at index 601, a
        // sample at t0 - 99399.
        QCOMPARE(store.history().first().date.toSecsSinceEpoch(), qint64(records[records.size() - 400].t));
        QCOMPARE(store.history().last().date.toSecsSinceEpoch(), qint64(t0 - 1));
        QCOMPARE(store.history().last().compGB, 2.0);
        QCOMPARE(store.history().last().diskGB, 100.0);

        const QList<kv::CleanRec>& log = store.cleanLog();
        QCOMPARE(log.size(), 30);
        QCOMPARE(log.first().date.toSecsSinceEpoch(), qint64(t0 - 1000 + 44)); // newest first
        // Of the 45 cleans the newest 30 stay, numbers 44 down to 15.
        QCOMPARE(log.last().date.toSecsSinceEpoch(), qint64(t0 - 1000 + 15));
        QCOMPARE(log.first().note, QStringLiteral("clean%1").arg(qint64(t0 - 1000 + 44)));
        QVERIFY(!log.first().swapFrom); // an even record: no before-values
        QVERIFY(!log.first().diskFrom);
        QVERIFY(!log.first().compFrom);
        // Row 1 is clean number 43, an odd one, so it has before-values.
        QCOMPARE(log[1].swapFrom, std::optional<double>(4e9));
        // The log keeps bytes, unlike the chart points above, which are in GB.
        QCOMPARE(log[1].diskFrom, std::optional<double>(90 * kv::bytesPerGB));
        QCOMPARE(log[1].swapTo, 1e9);
    }

    // A setter given what the field already shows announces nothing; rows are compared by what
    // they show, so rows made anew with new ids keep the ids of those in the store.
    void equalValuesAnnounceNothing() {
        kv::DashStore store;
        QSignalSpy fields(&store, &kv::DashStore::fieldChanged);
        QSignalSpy changes(&store, &kv::DashStore::changed);
        store.setScore(100); // the initial value
        store.setHeroRaw(QStringLiteral("Docker"));
        store.setHeroRaw(QStringLiteral("Docker"));
        kv::DashRow row;
        row.raw = QStringLiteral("Docker");
        row.bytes = 2e9;
        row.count = 1;
        kv::DashProc proc;
        proc.pid = 7;
        proc.name = QStringLiteral("dockerd");
        proc.bytes = 2e9;
        row.procs = {proc};
        store.setRows({row});
        // The id of the row now in the store, to see whether it survives being set again.
        const QUuid kept = store.rows().first().id;
        kv::DashRow again = row;
        again.id = QUuid::createUuid();
        store.setRows({again});
        QCOMPARE(store.rows().first().id, kept);
        // The difference lies one level down, in a process inside the row, so the comparison has
        // to go into the nested list. Once the rows differ, the new one is taken whole, with its
        // new id.
        again.procs[0].bytes = 2.5e9; // a process's figure is shown too
        store.setRows({again});
        QCOMPARE(store.rows().first().id, again.id);
        kv::StorageItem item;
        item.title = QStringLiteral("캐시 A");
        item.path = QStringLiteral("/x");
        item.bytes = 6e7;
        store.setStorageItems({item});
        store.setStorageItems({item});
        kv::HistPoint point;
        point.date = QDateTime::fromSecsSinceEpoch(qint64(t0));
        store.setHistory({point});
        // The same date under another id: points, like rows, are compared without their ids.
        store.setHistory({kv::HistPoint{QUuid::createUuid(), point.date}});
        store.setPending(std::nullopt); // already none
        const kv::PendingPlan plan;
        store.setPending(plan);
        store.setPending(plan); // every plan set is announced: it carries its own answer
        QStringList names;
        for (const QList<QVariant>& args : std::as_const(fields))
            names << args.first().toString();
        // Eleven names would show a setter that announces too much; of the calls above only these
        // seven changed something or set a plan.
        QCOMPARE(names, (QStringList{"heroRaw", "rows", "rows", "storageItems", "history", "pending", "pending"}));
        // The general signal goes out once for each named one, never on its own.
        QCOMPARE(changes.size(), names.size());
    }

    void noFileGivesEmptyLists() {
        kv::DashStore store;
        // Puts a point in first, so an empty list afterwards proves the reload cleared it.
        store.setHistory({kv::HistPoint{}});
        store.reloadHistory();
        QVERIFY(store.history().isEmpty());
        QVERIFY(store.cleanLog().isEmpty());
        // The time of the read is recorded even when there was nothing to read.
        QVERIFY(store.historyAt.isValid());
    }
};

KELVRIN_TEST(DashStoreTest)
#include "tst_dashstore.moc"
