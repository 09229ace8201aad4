// The list as shown: search words, last-use groups, the eight sort orders and the selection.
#include "testmain.h"
#include "testutil.h"

#include "uninstaller/applist.h"

#include <QtTest>

namespace {

// The moment all ages are measured from, in seconds since 1970. It is passed to the calls under
// test as an argument, so no result depends on the real clock.
constexpr double now = 1750000000;

// An age left out keeps the date unset, which differs from an age of 0, and a negative age gives a
// date in the future.
kv::AppRec app(const QString& name, std::optional<double> usedDaysAgo, double mb, bool traces = false,
               const QString& vendor = {}, std::optional<double> addedDaysAgo = {}) {
    kv::AppRec a;
    a.name = name;
    a.path = "/Applications/" + name + ".app";
    const auto date = [](double days) {
        // The product is cut to whole milliseconds only at the end, so parts of a day survive:
        // 89.99 days lands 864 seconds on the recent side of the 90-day mark.
        return QDateTime::fromMSecsSinceEpoch(qint64((now - days * 86400) * 1000));
    };
    if (usedDaysAgo) a.lastUsed = date(*usedDaysAgo);
    if (addedDaysAgo) a.added = date(*addedDaysAgo);
    a.bytes = mb * 1024 * 1024;
    a.traces = traces;
    a.vendor = vendor;
    // The text a query is matched against, composed and in lower case: "Old" by "acme" becomes
    // "old \n acme", so a word can match either the name or the vendor.
    a.blob = (name + " \n " + vendor).normalized(QString::NormalizationForm_C).toLower();
    return a;
}

QStringList names(const QList<kv::AppRec>& apps) {
    QStringList out;
    for (const kv::AppRec& a : apps)
        out.append(a.name);
    return out;
}

class AppListTest : public kt::EnglishHomeTest {
    Q_OBJECT
    QList<kv::AppRec> apps() const {
        // Four rows have a use date, Traced has only traces, and Never and NeverBig have neither.
        // The order here matters: rows that tie under a sort are expected to keep it.
        return {
            app("Recent", 2, 10, false, "Zeta", 10),      app("Old", 200, 5, false, "acme", 400),
            app("Middle", 100, 50, false, "Acme", 100),   app("Traced", {}, 1, true, "", {}),
            app("Never", {}, 3, false, "Beta", 50),       app("NeverBig", {}, 30, false, "", 5),
            app("한글 앱", 89.99, 7, false, "Hangul", 1),
        };
    }

private slots:
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("spaces and tabs only") << " \t " << names(apps());
        // Each word must occur, in any order: "old" comes from the name and "acme" from the
        // vendor, so Middle, also by Acme, is left out.
        QTest::newRow("two words, two spaces") << "acme  old" << QStringList{"Old"};
        QTest::newRow("upper case") << "ACME" << QStringList{"Old", "Middle"};
        // The query arrives as separate letters while the blob is composed, so it matches only
        // once the query is composed too.
        QTest::newRow("decomposed Korean")
            << QString("한글").normalized(QString::NormalizationForm_D) << QStringList{"한글 앱"};
        QTest::newRow("a line break stays inside the word") << "old\nx" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QList<kv::AppRec> list = apps();
        // The full list in default order gives the sequence, and the row's names only pick from
        // it. A row therefore states which apps remain, not how they are sorted.
        QStringList expected = names(kv::visibleApps(list, {}, 0, 0, now));
        QStringList kept;
        for (const QString& n : expected)
            if (shown.contains(n)) kept.append(n);
        QCOMPARE(names(kv::visibleApps(list, query, 0, 0, now)), kept);
    }

    void groupsAndCounts() {
        const QList<kv::AppRec> list = apps();
        // 90 days exactly already belongs to the older group, 89.99 does not, and a date in the
        // future counts as recent.
        QCOMPARE(kv::lastUseGroup(app("x", 90, 1), now), 1);
        QCOMPARE(kv::lastUseGroup(app("x", 89.99, 1), now), 0);
        QCOMPARE(kv::lastUseGroup(app("x", -5, 1), now), 0);
        // Filters 1 to 4 split the list without overlap: 2 + 2 + 1 + 2 = 7 apps. Filter 0, used
        // elsewhere, lets all of them through.
        QCOMPARE(kv::groupCount(list, 1, now), 2);
        QCOMPARE(kv::groupCount(list, 2, now), 2);
        QCOMPARE(kv::groupCount(list, 3, now), 1);
        QCOMPARE(kv::groupCount(list, 4, now), 2);
        QCOMPARE(names(kv::visibleApps(list, {}, 4, 0, now)), (QStringList{"NeverBig", "Never"}));
        QCOMPARE(names(kv::visibleApps(list, "zzz", 3, 0, now)), QStringList{});
    }

    void sortOrders_data() {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("order");
        // Longest unused first (200, 100, 89.99, 2 days), then the undated apps, here at 30, 3 and
        // 1 MB.
        QTest::newRow("default") << 0 << QStringList{"Old",      "Middle", "한글 앱", "Recent",
                                                     "NeverBig", "Never",  "Traced"};
        QTest::newRow("out of range is default")
            << 9 << QStringList{"Old", "Middle", "한글 앱", "Recent", "NeverBig", "Never", "Traced"};
        // Not the default order reversed: undated apps still come last, now in the order apps()
        // lists them.
        QTest::newRow("most recent") << 1 << QStringList{"Recent", "한글 앱", "Middle",  "Old",
                                                         "Traced", "Never",   "NeverBig"};
        QTest::newRow("largest") << 2 << QStringList{"Middle", "NeverBig", "Recent", "한글 앱",
                                                     "Old",    "Never",    "Traced"};
        QTest::newRow("smallest") << 3 << QStringList{"Traced", "Never",    "Old",   "한글 앱",
                                                      "Recent", "NeverBig", "Middle"};
        QTest::newRow("oldest installed")
            << 6 << QStringList{"Old", "Middle", "Never", "Recent", "NeverBig", "한글 앱", "Traced"};
        // Traced has no install date and stays last in both directions, so this is not the
        // previous row read backwards.
        QTest::newRow("newest installed")
            << 7 << QStringList{"한글 앱", "NeverBig", "Recent", "Never", "Middle", "Old", "Traced"};
    }
    void sortOrders() {
        QFETCH(int, sort);
        QFETCH(QStringList, order);
        QList<kv::AppRec> list = apps();
        // Scan order as given: the default order's stable ties keep it.
        QCOMPARE(names(kv::visibleApps(list, {}, 0, sort, now)), order);
    }

    void vendorOrderPutsEmptyVendorsFirstThenNames() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QList<kv::AppRec> sorted = kv::visibleApps(apps(), {}, 0, 5, now);
        // Both vendors are empty, so the name decides: NeverBig moves ahead of Traced, which
        // apps() lists first.
        QCOMPARE(names(sorted).mid(0, 2), (QStringList{"NeverBig", "Traced"}));
        QLocale::setDefault(before);
        // The locale's collation, not code points: "acme" and "Acme" come before "Beta" and "Zeta".
        QCOMPARE(names(sorted).mid(2), (QStringList{"Old", "Middle", "Never", "한글 앱", "Recent"}));
    }

    void effectiveSelection() {
        // Leaves Old and Middle, in that order. A selection survives only while its path is
        // visible; otherwise the first visible app takes over, and an empty list selects nothing.
        const QList<kv::AppRec> visible = kv::visibleApps(apps(), "acme", 0, 0, now);
        QCOMPARE(kv::effectiveSelection(visible, std::nullopt), std::optional<QString>(visible[0].path));
        QCOMPARE(kv::effectiveSelection(visible, visible[1].path), std::optional<QString>(visible[1].path));
        QCOMPARE(kv::effectiveSelection(visible, QString("/Applications/Recent.app")),
                 std::optional<QString>(visible[0].path));
        QCOMPARE(kv::effectiveSelection({}, QString("/Applications/Recent.app")), std::optional<QString>());
    }
};

} // namespace

KELVRIN_TEST(AppListTest)
#include "tst_applist.moc"
