// The History page: the log's change cells and work names in every language, the charts'
// monotone curve, the empty states, and pictures of two weeks of history with cleanups.
#include "core/clock.h"
#include "core/history.h"
#include "core/text/text.h"
#include "dashboard/historycharts.h"
#include "dashboard/historypage.h"
#include "dashboard/style.h"
#include "pageshots.h"
#include "testmain.h"
#include "testutil.h"

#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <cmath>

namespace {
// Clean records hold bytes, while chart points hold gigabytes (swapGB, diskGB), so only record
// sizes are multiplied by this.
constexpr double GB = 1073741824.0;

// Builds one log entry from sizes given in GB. With hasBefore false the three "from" arguments are
// ignored and the record's before fields stay unset, which is not the same as a before value of 0.
kv::CleanRec clean(const QDateTime& at, const QString& note, const QStringList& plans, double swapFrom,
                   double swapTo, double compFrom, double compTo, double diskFrom, double diskTo,
                   bool hasBefore = true) {
    kv::CleanRec c;
    c.date = at;
    c.note = note;
    c.plans = plans;
    if (hasBefore) {
        c.swapFrom = swapFrom * GB;
        c.compFrom = compFrom * GB;
        c.diskFrom = diskFrom * GB;
    }
    c.swapTo = swapTo * GB;
    c.compTo = compTo * GB;
    c.diskTo = diskTo * GB;
    return c;
}

// Gives n evenly spaced samples with constant values, for tests where only the number of points or
// the time they span matters. The first lies on start and the last (n - 1) * minutes later.
QList<kv::HistPoint> points(int n, const QDateTime& start, double minutes) {
    QList<kv::HistPoint> out;
    for (int i = 0; i < n; ++i) {
        kv::HistPoint p;
        p.date = start.addSecs(qint64(i * minutes * 60));
        p.swapGB = 1;
        p.compGB = 1;
        p.diskGB = 50;
        out << p;
    }
    return out;
}

// Two weeks with a working-day rhythm, swap creeping up and dropping after each cleanup.
void fillTwoWeeks(kv::DashStore& store) {
    // A fixed end date keeps the pictures and the log dates the same whatever day the test runs.
    const QDateTime end = QDateTime(QDate(2026, 12, 26), QTime(15, 0));
    const QDateTime start = end.addDays(-14);
    const QList<int> cleanupHours{30, 80, 130, 190, 245, 290, 320};
    QList<kv::HistPoint> pts;
    double swap = 0.4, disk = 92;
    for (int i = 0; i < 400; ++i) {
        kv::HistPoint p;
        // 400 samples over 14 days are 3024 seconds apart, or 0.84 hours. The last one, i = 399,
        // lies at hour 335.16, just short of end.
        p.date = start.addSecs(qint64(i * 14.0 * 24 * 3600 / 400));
        const double hour = i * 14.0 * 24 / 400;
        // The sine is positive only between 8 and 18 in each 24-hour cycle and peaks at 13 with
        // the value 1. max() cuts the negative remainder to 0, so swap then grows by the base
        // 0.035 alone and the compressed curve stays near 1.2.
        const double work = std::max(0.0, std::sin((std::fmod(hour, 24) - 8) / 10 * M_PI));
        swap += 0.035 + 0.05 * work;
        disk -= 0.25;
        // The window after each cleanup hour is exactly one sample spacing wide, so each cleanup
        // acts on a single sample. For h = 30 that is i = 36 at hour 30.24; i = 35 at 29.4 is too
        // early and i = 37 at 31.08 too late. A wider window would add the 11 GB of disk more than
        // once.
        for (int h : cleanupHours)
            if (hour >= h && hour < h + 14.0 * 24 / 400) {
                // This comes after the growth step above, so the cleanup's own sample already
                // shows the low value and the curve drops between two neighbouring points.
                swap = 0.3;
                disk += 11;
            }
        p.swapGB = std::min(swap, 7.5);
        p.compGB = 1.2 + 2.4 * work + 0.1 * std::sin(i / 5.0);
        p.diskGB = disk;
        pts << p;
    }
    store.setHistory(pts);
    // The entries run from newest to oldest and cover the different looks of a log row: notes in
    // both languages, with and without plan words, changes too small to count (58 to 58.01 GB), a
    // recorded swap of 0 before and after, and finally an empty note with no before values.
    QList<kv::CleanRec> log;
    log << clean(end.addSecs(-3600 * 4), "Shut down simulators + Android emulators and Gradle",
                 {"sims", "devs"}, 6.2, 0.3, 3.4, 1.1, 61.5, 70.6)
        << clean(end.addDays(-1), "시뮬레이터 정리 + 빌드 도구 정리", {"sims", "procs"}, 4.0, 3.0, 2.1, 2.08,
                 58, 58.01)
        << clean(end.addDays(-3), "Storage cleanup", {"storage"}, 1.2, 1.21, 1.9, 1.8, 42.3, 63.9)
        << clean(end.addDays(-5), "휴지통 비우기", {}, 0.9, 1.0, 1.4, 1.6, 51, 58.2)
        << clean(end.addDays(-8), "에뮬레이터와 Gradle 끄기", {}, 0, 0, 2.6, 0.9, 40.2, 40.3)
        << clean(end.addDays(-12), "", {"procs"}, 0, 2.4, 0, 1.7, 0, 38.0, false);
    store.setCleanLog(log);
}

// One working day, a sample every ten minutes, with a cleanup in the afternoon.
void fillOneDay(kv::DashStore& store) {
    const QDateTime start = QDateTime(QDate(2026, 12, 27), QTime(8, 0));
    QList<kv::HistPoint> pts;
    // The upper bound is included: 6 samples an hour for 15 hours plus the first one make 91
    // points.
    for (int i = 0; i <= 6 * 15; ++i) { // 8:00 to 23:00
        kv::HistPoint p;
        p.date = start.addSecs(i * 600);
        const double hour = i / 6.0;
        // Swap climbs towards 0.5 + 14 * 0.3 = 4.7 and restarts at 0.4 on the sample where hour is
        // 14. The log entry below sits at that same moment with 4.7 and 0.4, so the table and the
        // chart tell one story. Its disk value before, 77.2, likewise is 80 - 14 * 0.2.
        p.swapGB = hour < 14 ? 0.5 + hour * 0.3 : 0.4 + (hour - 14) * 0.05;
        p.compGB = 1.0 + std::max(0.0, std::sin((hour - 1) / 11 * M_PI)) * 2;
        p.diskGB = 80 - hour * 0.2 + (hour >= 14 ? 6 : 0);
        pts << p;
    }
    store.setHistory(pts);
    store.setCleanLog({clean(start.addSecs(14 * 3600), "Shut down simulators + Android emulators and Gradle",
                             {"sims", "devs"}, 4.7, 0.4, 2.9, 1.2, 77.2, 83.1)});
}

} // namespace

// The UI language is global state shared by the test functions. Those that change it set it back
// to English, because others compare English texts without choosing a language first.
class HistoryPageTest : public kt::EnglishHomeTest {
    Q_OBJECT

private slots:
    void changeCells_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("hasBefore");
        QTest::addColumn<bool>("goodWhenDown");
        QTest::addColumn<QString>("main");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("fromTo");
        // The expected sign is the typographic minus U+2212; a cell written with an ASCII hyphen
        // does not match.
        const QString minus = QStringLiteral("\u2212");
        // The colour tells whether a change is welcome, not which way it went. The same fall from
        // 4 to 3 GB is green for swap, where less is better, and orange in the next row for free
        // disk space.
        QTest::newRow("swap down 1GB") << 4 * GB << 3 * GB << true << true << minus + "1.0GB"
                                       << "green"
                                       << "4.0GB → 3.0GB";
        QTest::newRow("disk down 1GB") << 4 * GB << 3 * GB << true << false << minus + "1.0GB"
                                       << "orange"
                                       << "4.0GB → 3.0GB";
        QTest::newRow("disk up") << 3 * GB << 4 * GB << true << false << "+1.0GB"
                                 << "green"
                                 << "3.0GB → 4.0GB";
        QTest::newRow("swap up") << 3 * GB << 4 * GB << true << true << "+1.0GB"
                                 << "orange"
                                 << "3.0GB → 4.0GB";
        // The difference of 40,000,000 bytes is replaced by a dash in the secondary colour, but
        // the from and to text stays. Sizes are shown in binary units: 1e9 / 1048576 = 953.7,
        // hence 954MB.
        QTest::newRow("40MB is noise") << 1e9 << 1.04e9 << true << true << "\u2014"
                                       << "secondary"
                                       << "954MB → 992MB";
        QTest::newRow("40MB down is noise") << 1.04e9 << 1e9 << true << false << "\u2014"
                                            << "secondary"
                                            << "992MB → 954MB";
        // Pins the lower edge of what counts as a change: 50,000,000 bytes is in. The limit is
        // decimal and the text binary, so the cell reads 48MB (50,000,000 / 1048576 = 47.7).
        QTest::newRow("exactly 50MB counts") << 1e9 << 1.05e9 << true << true << "+48MB"
                                             << "orange"
                                             << "954MB → 1001MB";
        // With no before value there is nothing to compare, so the after value stands alone
        // without a sign, in the primary colour and with an empty from and to text.
        QTest::newRow("no before value") << 0.0 << 2 * GB << false << true << "2.0GB"
                                         << "primary"
                                         << "";
        // A recorded before value: no swap in use before is a real 0 and a change.
        QTest::newRow("from a real 0") << 0.0 << 2 * GB << true << true << "+2.0GB"
                                       << "orange"
                                       << "0KB → 2.0GB";
    }
    void changeCells() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, hasBefore);
        QFETCH(bool, goodWhenDown);
        QFETCH(QString, main);
        QFETCH(QString, colour);
        QFETCH(QString, fromTo);
        // The from column only counts when hasBefore is set. Passing nullopt instead of 0 is what
        // separates the last two rows, which both carry 0.0 and 2 GB.
        const kv::HistoryView::Delta d =
            kv::HistoryView::delta(hasBefore ? std::optional<double>(from) : std::nullopt, to, goodWhenDown);
        QCOMPARE(d.main, main);
        QCOMPARE(d.fromTo, fromTo);
        QCOMPARE(d.single, !hasBefore);
        const QHash<QString, QColor> colours{{"green", kv::ui::green()},
                                             {"orange", kv::ui::orange()},
                                             {"secondary", kv::ui::secondary()},
                                             {"primary", kv::ui::primary()}};
        // value() returns an invalid QColor for a name that is not in the table, so a misspelt
        // colour in a row does not match a real one.
        QCOMPARE(d.color, colours.value(colour));
    }

    // The plan words name the work in every UI language, whatever language the note was written in.
    void workNamesFollowThePlanWordsInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        // Taking the rows from the list of supported languages means a newly added language is
        // tested without a change here.
        for (const auto& language : kv::supportedLanguages())
            QTest::newRow(qPrintable(language.first)) << language.first;
    }
    void workNamesFollowThePlanWordsInEveryLanguage() {
        QFETCH(QString, language);
        kt::useLanguage(language);
        kv::CleanRec english;
        english.note = QStringLiteral("Shut down simulators + Ended idle build tools + Emptied the Trash");
        english.plans = {kv::cleanupPlanSims, kv::cleanupPlanProcs, kv::cleanupPlanTrash};
        // Both records carry the same plan words and differ only in the note. If the note had a
        // say in the result, one of the two comparisons against the same expected text would fail.
        kv::CleanRec korean = english;
        korean.note = QStringLiteral("시뮬레이터 끄기 + 쉬는 빌드 도구 끝내기 + 휴지통 비우기");
        kv::CleanRec devs;
        devs.note = QStringLiteral("Android-Emulatoren und Gradle beenden");
        // The words are given as devs, then storage, yet the expected text names storage first:
        // the order shown is the view's own, not that of the record.
        devs.plans = {kv::cleanupPlanDevs, kv::cleanupPlanStorage};
        // Korean is spelled out, so its wording is checked too. For the other languages the
        // expected text is built with translate(), which checks the choice of names, their order
        // and the separator, but not the translations themselves.
        const QString expected = language == u"ko" ? QStringLiteral("시뮬레이터 · 빌드 도구 · 휴지통")
                                                   : kv::translate(QStringLiteral("Simulator")) + " · " +
                                                         kv::translate(QStringLiteral("Build tools")) +
                                                         " · " + kv::translate(QStringLiteral("Trash"));
        QCOMPARE(kv::HistoryView::workText(english), expected);
        QCOMPARE(kv::HistoryView::workText(korean), expected);
        QCOMPARE(kv::HistoryView::workText(devs),
                 language == u"ko" ? QStringLiteral("저장 공간 · Gradle·에뮬레이터")
                                   : kv::translate(QStringLiteral("Storage")) + " · " +
                                         kv::translate(QStringLiteral("Gradle, emulator")));
        kt::useLanguage(QStringLiteral("en"));
    }

    void oldRecordsWithoutPlanWordsAreReadByTheirKoreanMarkers_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        // The second part names both the emulator and Gradle, but they share one work name, which
        // must appear once.
        QTest::newRow("simulator and emulator") << "시뮬레이터 정리 + 에뮬레이터와 Gradle 끄기"
                                                << "Simulator · Gradle, emulator";
        // The shortened form of the Korean word for emulator has to be enough, without Gradle
        // being named.
        QTest::newRow("emulator alone") << "안드로이드 에뮬 끄기"
                                        << "Gradle, emulator";
        QTest::newRow("english note with Gradle") << "Stopped Gradle daemons"
                                                  << "Gradle, emulator";
        // With no marker found, the note itself is shown unchanged. The English word "simulators"
        // is not a marker.
        QTest::newRow("english note without markers") << "Shut down simulators"
                                                      << "Shut down simulators";
        QTest::newRow("storage and trash") << "저장 공간 정리 + 휴지통 비우기"
                                           << "Storage · Trash";
    }
    void oldRecordsWithoutPlanWordsAreReadByTheirKoreanMarkers() {
        QFETCH(QString, note);
        QFETCH(QString, shown);
        // plans stays empty, which is what sends workText to the note.
        kv::CleanRec rec;
        rec.note = note;
        QCOMPARE(kv::HistoryView::workText(rec), shown);
    }

    // Each measure shows its own before value: a recorded 0 gives a change line, a value the
    // record does not hold gives the after value alone, whatever the record's other measures hold.
    void eachMeasureShowsItsOwnBeforeValue() {
        kv::HistoryRecord withBefore;
        // The three records get times 5 seconds apart and are appended oldest first. The log lists
        // the newest first, so log[0] is the record without before values, log[1] the partial one
        // and log[2] the complete one.
        withBefore.t = kv::Clock::now() - 100;
        withBefore.kind = QStringLiteral("clean");
        withBefore.swapUsed = 2 * GB;
        withBefore.compressed = 0;
        withBefore.diskFree = 41 * GB;
        withBefore.preSwapUsed = 0;
        withBefore.preCompressed = 0;
        withBefore.preDiskFree = 40 * GB;
        withBefore.plans = {kv::cleanupPlanSims};
        kv::HistoryRecord partial = withBefore;
        partial.preCompressed.reset(); // a record that never held this measure
        partial.t += 5;
        // Copied from the complete record, not from the partial one, so its offset of 10 seconds
        // counts from the same base time.
        kv::HistoryRecord without = withBefore;
        without.preSwapUsed.reset();
        without.preCompressed.reset();
        without.preDiskFree.reset();
        without.plans.clear();
        without.t += 10;
        QVERIFY(kv::History::append(withBefore));
        QVERIFY(kv::History::append(partial));
        QVERIFY(kv::History::append(without));
        kv::DashStore store;
        store.reloadHistory();
        const QList<kv::CleanRec>& log = store.cleanLog();
        // This needs a history with no other cleanup records in it; the row indexes below rest on
        // the same condition.
        QCOMPARE(log.size(), 3);
        QVERIFY(!log[0].swapFrom && !log[0].compFrom && !log[0].diskFrom);
        QCOMPARE(log[1].swapFrom, std::optional<double>(0));
        QVERIFY(!log[1].compFrom);
        QCOMPARE(log[2].compFrom, std::optional<double>(0));
        QCOMPARE(log[2].plans, QStringList{kv::cleanupPlanSims});

        // The page, row by row: swap, compressed and disk cells, newest first.
        kv::HistoryView view(&store);
        QCoreApplication::processEvents();
        // Cells are found by object name in the order they were added, so the index is row * 3 +
        // column. Cell 4, for example, is the compressed value of the partial record. Changing the
        // order in which the page builds its cells breaks this mapping.
        const QList<QWidget*> cells = view.findChildren<QWidget*>(QStringLiteral("deltaCell"));
        QCOMPARE(cells.size(), 9);
        // A label that does not exist adds no text and no separator. A cell without a before value
        // must therefore have no from and to label at all: an empty one would give "2.0GB | " and
        // fail.
        const auto shown = [&cells](int i) {
            QStringList texts;
            for (const char* name : {"deltaMain", "deltaFromTo"})
                if (auto* label = cells[i]->findChild<QLabel*>(QString::fromLatin1(name)))
                    texts << label->text();
            return texts.join(QStringLiteral(" | "));
        };
        const QStringList expected{"2.0GB",
                                   "0KB",
                                   "41.0GB", // without any before value
                                   "+2.0GB | 0KB → 2.0GB",
                                   "0KB",
                                   "+1.0GB | 40.0GB → 41.0GB",
                                   "+2.0GB | 0KB → 2.0GB",
                                   "\u2014 | 0KB → 0KB",
                                   "+1.0GB | 40.0GB → 41.0GB"};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(shown(i), expected[i]);
    }

    // The log's dates are written in the UI language, whatever the system's locale.
    void logDatesFollowTheUiLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("ko") << "ko"
                            << "12월 26일 11:00";
        QTest::newRow("en") << "en"
                            << "Dec 26, 11:00";
        QTest::newRow("de") << "de"
                            << "26. Dez., 11:00";
        QTest::newRow("ja") << "ja"
                            << "12月26日 11:00";
    }
    void logDatesFollowTheUiLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        // A default-constructed QLocale is a copy of the current default, kept here so it can be
        // restored.
        const QLocale system;
        // The default locale is made to differ from the UI language in all four rows, so a date
        // formatted with the default instead of the UI language comes out wrong.
        QLocale::setDefault(QLocale(language == u"en" ? QLocale::Korean : QLocale::English));
        kt::useLanguage(language);
        const QString shown = kv::HistoryView::dateText(QDateTime(QDate(2026, 12, 26), QTime(11, 0)));
        // Restored before the comparison, because a failing QCOMPARE returns from the function and
        // would leave the changed locale to later tests.
        QLocale::setDefault(system);
        kt::useLanguage(QStringLiteral("en"));
        QCOMPARE(shown, text);
    }

    // A chart over one day is labelled by the hour, a longer one by the day; ticks fall on round
    // times and no label comes twice.
    void theTimeAxisIsLabelledByTheSpanItShows_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("ends"); // the first and the last label
        QTest::addColumn<int>("ticks");
        // The samples run from 07:30 to 22:30. The axis widens to 06:00 and midnight, 18 hours,
        // and 7 ticks make 6 steps of 3 hours.
        QTest::newRow("a working day") << "en" << 15 << "HH:mm" << QStringList{"06:00", "00:00"} << 7;
        QTest::newRow("a working day, ko") << "ko" << 15 << "HH:mm" << QStringList{"06:00", "00:00"} << 7;
        QTest::newRow("two hours") << "en" << 2 << "HH:mm" << QStringList{"07:00", "10:00"} << 4;
        // The data ends at 07:30 the next day, so the axis spans 36 hours in 3 steps of 12. Hours
        // alone would show 00:00 and 12:00 twice, so the date joins the label.
        QTest::newRow("a full day") << "en" << 24 << "MMM d, HH:mm"
                                    << QStringList{"Dec 27, 00:00", "Dec 28, 12:00"} << 4;
        QTest::newRow("three days, ko")
            << "ko" << 72 << "M월 d일 HH:mm" << QStringList{"12월 27일 00:00", "12월 31일 00:00"} << 5;
        // Between 72 and 96 hours the time of day disappears from the label. That only works with
        // ticks on midnight: here 5 days in 5 steps of one day.
        QTest::newRow("four days, ko") << "ko" << 96 << "M월 d일" << QStringList{"12월 27일", "1월 1일"} << 6;
        // The data ends on 10 January at 07:30, so the axis closes on the 11th: 15 days in 5 steps
        // of 3.
        QTest::newRow("two weeks, de")
            << "de" << 14 * 24 << "d. MMM" << QStringList{"27. Dez.", "11. Jan."} << 6;
    }
    void theTimeAxisIsLabelledByTheSpanItShows() {
        QFETCH(QString, language);
        QFETCH(int, hours);
        QFETCH(QString, format);
        QFETCH(QStringList, ends);
        QFETCH(int, ticks);
        kt::useLanguage(language);
        const QDateTime start(QDate(2026, 12, 27), QTime(7, 30));
        // Six samples an hour plus one puts the last point exactly at start + hours, the end that
        // the range check below uses.
        kv::TrendChart chart(
            points(hours * 6 + 1, start, 10), [](const kv::HistPoint& p) { return p.swapGB; },
            kv::ui::purple());
        // The chart has taken its language by now, so English can return before the checks, any of
        // which may leave the function early.
        kt::useLanguage(QStringLiteral("en"));
        QChart* c = chart.findChild<QChartView*>()->chart();
        auto* axis = qobject_cast<QDateTimeAxis*>(c->axes(Qt::Horizontal).value(0));
        QVERIFY(axis);
        QCOMPARE(axis->format(), format);
        QCOMPARE(axis->tickCount(), ticks);
        QVERIFY(axis->min() <= start && axis->max() >= start.addSecs(hours * 3600));
        // The labels the axis draws at its ticks, in the UI language.
        QStringList labels;
        // Ticks are evenly spaced with both ends included, so n ticks make n - 1 steps. The tick
        // count has already been compared with the axis, so these are the positions it uses.
        const qint64 from = axis->min().toMSecsSinceEpoch(), to = axis->max().toMSecsSinceEpoch();
        for (int i = 0; i < ticks; ++i)
            labels << c->locale().toString(
                QDateTime::fromMSecsSinceEpoch(from + i * (to - from) / (ticks - 1)), axis->format());
        // The extra parentheses stop the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE((QStringList{labels.first(), labels.last()}), ends);
        QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()).size(), labels.size());
    }

    void chartsNeedMoreThanTwoPoints_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
    }
    void chartsNeedMoreThanTwoPoints() {
        QFETCH(int, count);
        kv::DashStore store;
        store.setHistory(points(count, QDateTime(QDate(2026, 12, 1), QTime(9, 0)), 10));
        kv::HistoryView view(&store);
        QCoreApplication::processEvents();
        // Either three charts, one per measure, or a single notice in their place. Two points are
        // still too few. The log's own notice appears in all rows, since no cleanup is ever set.
        QCOMPARE(view.findChildren<kv::TrendChart*>().size(), count > 2 ? 3 : 0);
        QCOMPARE(view.findChildren<QLabel*>(QStringLiteral("historyEmpty")).size(), count > 2 ? 0 : 1);
        QCOMPARE(view.findChildren<QLabel*>(QStringLiteral("logEmpty")).size(), 1);
    }

    // The curve passes through every point and between two points stays between their values:
    // never below 0, never above the data, flat where the data is flat.
    void theCurveNeverOvershoots_data() {
        QTest::addColumn<QList<double>>("ys");
        QTest::newRow("step up") << QList<double>{0, 0, 0, 5, 5, 5};
        // A single peak between zeros is where an ordinary smooth curve would dip below 0 on
        // either side.
        QTest::newRow("spike") << QList<double>{0, 0, 8, 0, 0};
        QTest::newRow("cleanup drop") << QList<double>{1, 2, 3, 4, 0.1, 0.2, 0.3};
        QTest::newRow("zigzag") << QList<double>{0, 3, 0, 3, 0, 3};
        QTest::newRow("steep then flat") << QList<double>{0, 0.01, 7, 7.01, 7.02};
        QTest::newRow("three points") << QList<double>{2, 0, 2};
    }
    void theCurveNeverOvershoots() {
        QFETCH(QList<double>, ys);
        QList<QPointF> input;
        // Uneven spacing, as real samples come.
        double x = 0;
        for (qsizetype i = 0; i < ys.size(); ++i) {
            input << QPointF(x, ys[i]);
            // Gaps alternate between 45 and 600 seconds, in milliseconds. Slopes then differ
            // strongly between neighbouring segments, which tempts a curve to overshoot.
            x += (i % 2 ? 600 : 45) * 1000.0;
        }
        const int steps = 16;
        const QList<QPointF> curve = kv::monotoneCurve(input, steps);
        // Neighbouring segments share their common point, so it is counted once: 6 points with 16
        // steps give 5 * 16 + 1 = 81. Input point k is therefore found at index k * steps.
        QCOMPARE(curve.size(), (input.size() - 1) * steps + 1);
        const double top = *std::max_element(ys.cbegin(), ys.cend());
        for (qsizetype k = 0; k + 1 < input.size(); ++k) {
            QCOMPARE(curve[k * steps], input[k]);
            const double lo = std::min(input[k].y(), input[k + 1].y());
            const double hi = std::max(input[k].y(), input[k + 1].y());
            for (int i = 0; i <= steps; ++i) {
                const QPointF p = curve[k * steps + i];
                // The bounds have no tolerance, so even a rounding error that carries the curve
                // past an end value fails.
                QVERIFY2(p.y() >= lo && p.y() <= hi && p.y() >= 0 && p.y() <= top,
                         qPrintable(QStringLiteral("segment %1 step %2: %3 outside %4..%5")
                                        .arg(k)
                                        .arg(i)
                                        .arg(p.y())
                                        .arg(lo)
                                        .arg(hi)));
                if (i > 0) QVERIFY(p.x() > curve[k * steps + i - 1].x());
                // Monotone inside the segment, in the direction of the data.
                if (i > 0 && input[k + 1].y() >= input[k].y()) QVERIFY(p.y() >= curve[k * steps + i - 1].y());
                // Where both ends are equal, this check and the one before it apply together, so
                // the curve has to be constant there.
                if (i > 0 && input[k + 1].y() <= input[k].y()) QVERIFY(p.y() <= curve[k * steps + i - 1].y());
            }
        }
        QCOMPARE(curve.last(), input.last());
    }

    void pointsOfTheSameMomentKeepTheNewerValue() {
        // Two things are out of order here: x = 10 comes twice, where the later value 4 must win,
        // and x = 15 follows x = 20. The loop below demands that x still rises strictly from one
        // curve point to the next.
        const QList<QPointF> curve =
            kv::monotoneCurve({{0, 1}, {10, 2}, {10, 4}, {20, 3}, {15, 9}, {30, 3}}, 4);
        QCOMPARE(curve.first(), QPointF(0, 1));
        QVERIFY(curve.contains(QPointF(10, 4)));
        QVERIFY(!curve.contains(QPointF(10, 2)));
        for (qsizetype i = 1; i < curve.size(); ++i)
            QVERIFY(curve[i].x() > curve[i - 1].x());
        QCOMPARE(curve.last(), QPointF(30, 3));
    }

    // The store is refreshed after the page was left: nothing of the old page is touched.
    void aReloadAfterThePageWasLeftTouchesNoPage() {
        kv::DashStore store;
        store.setSelection(kv::DashTab::history);
        kv::DashboardView window(&store, [](int) {});
        QVERIFY(qobject_cast<kv::HistoryView*>(window.currentPage()));
        // A QPointer turns null when its widget is destroyed, which lets the check below prove
        // that the page is really gone and not merely hidden.
        QPointer<QWidget> old = window.currentPage();
        store.setSelection(kv::DashTab::overview);
        // No event loop is running that would carry out a deleteLater(), so pending deletions are
        // delivered by hand. Without this the old page could still exist when the store is filled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        fillTwoWeeks(store);
        QCOMPARE(store.history().size(), 400);
        // The data arrived while another page was open, so the history page opened now has to read
        // it from the store.
        store.setSelection(kv::DashTab::history);
        QCOMPARE(window.currentPage()->findChildren<kv::TrendChart*>().size(), 3);
    }

    void pictures_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("empty");
        QTest::newRow("en") << QStringLiteral("en") << false;
        QTest::newRow("ko") << QStringLiteral("ko") << false;
        QTest::newRow("en-empty") << QStringLiteral("en") << true;
        QTest::newRow("ko-empty") << QStringLiteral("ko") << true;
        QTest::newRow("en-day") << QStringLiteral("en") << false;
        QTest::newRow("ko-day") << QStringLiteral("ko") << false;
    }
    void pictures() {
        QFETCH(QString, language);
        QFETCH(bool, empty);
        // The row name picks the data and also names the picture files: the "-day" ending selects
        // the single day, and the rows with empty set leave the store unfilled.
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const bool day = row.endsWith(u"-day");
        kt::useLanguage(language);
        kv::DashStore store;
        if (day)
            fillOneDay(store);
        else if (!empty)
            fillTwoWeeks(store);
        store.setSelection(kv::DashTab::history);
        kv::DashboardView window(&store, [](int) {});
        kt::shootWindow(window, QStringLiteral("history-%1").arg(row));
        if (!empty) {
            // The lower half: the charts.
            auto* scroll = window.currentPage()->findChild<QScrollArea*>();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            // Lets the scrolling take effect before the window is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(
                window.grab().save(kt::screenshotDir() + QStringLiteral("/history-%1-charts.png").arg(row)));
        }
        kt::useLanguage(QStringLiteral("en"));
    }
};

KELVRIN_TEST(HistoryPageTest)
#include "tst_historypage.moc"
