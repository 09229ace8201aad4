// Reading the Trash for the Trash plan and the Trash sheet: a missing Trash, an empty one, one
// with entries measured by du, and a du that fails.
#include "platform/trash.h"
#include "scriptedrunner.h"
#include "storage/trashcontents.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QtTest>

using kv::Storage::TrashContents;

// Each row pairs one state of the Trash folder with one scripted du answer, so the sizes checked
// come from the script and not from the files on disk.
class TrashContentsTest : public kt::EnglishHomeTest {
    Q_OBJECT
private slots:
    void readTrash_data() {
        QTest::addColumn<QString>("trash");
        QTest::addColumn<int>("duStatus");
        QTest::addColumn<QString>("duOutput");
        QTest::addColumn<int>("listing");
        QTest::addColumn<int>("names");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<bool>("measured");
        QTest::newRow("no Trash yet")
            << "missing" << 0 << "" << int(TrashContents::Listing::missing) << 0 << 0.0 << true;
        QTest::newRow("empty") << "empty" << 0 << "" << int(TrashContents::Listing::ok) << 0 << 0.0 << true;
        // du -sk counts in units of 1024 bytes, so 977 becomes 1000448 bytes, whatever the two
        // tiny files really take up.
        QTest::newRow("two entries") << "full" << 0 << "977\tX\n"
                                     << int(TrashContents::Listing::ok) << 2 << 977 * 1024.0 << true;
        // A failing du still leaves the listing ok with both names. The bytes stay 0, and
        // measured() being false tells this 0 from that of an empty Trash.
        QTest::newRow("du failed") << "full" << 1 << "" << int(TrashContents::Listing::ok) << 2 << 0.0
                                   << false;
        // Exit status 0 is not enough: output that gives no size also counts as unmeasured.
        QTest::newRow("du unreadable")
            << "full" << 0 << "du: oops" << int(TrashContents::Listing::ok) << 2 << 0.0 << false;
    }
    void readTrash() {
        QFETCH(QString, trash);
        QFETCH(int, duStatus);
        QFETCH(QString, duOutput);
        QFETCH(int, listing);
        QFETCH(int, names);
        QFETCH(double, bytes);
        QFETCH(bool, measured);
        const QString files = kv::platform::trashFilesDir();
        if (trash != u"missing") QVERIFY(QDir().mkpath(files));
        if (trash == u"full") {
            QVERIFY(kt::writeFile(files + "/a.txt", "a"));
            // b lies inside .hidden, so the expected count of 2 means top-level entries, hidden
            // ones included, and not the files below them.
            QVERIFY(kt::writeFile(files + "/.hidden/b", "b"));
        }
        kt::ScriptedRunner runner;
        // The answer has to be in place before readTrash asks for it.
        runner.answer("/usr/bin/du -sk " + files, duStatus, duOutput);
        const TrashContents contents = kv::Storage::readTrash();
        QCOMPARE(int(contents.listing), listing);
        QCOMPARE(contents.entries.size(), names);
        QCOMPARE(contents.bytes, bytes);
        QCOMPARE(contents.measured(), measured);
        // du runs only for a Trash that holds something.
        QCOMPARE(runner.calls().size(), trash == u"full" ? 1 : 0);
    }
};

KELVRIN_TEST(TrashContentsTest)
#include "tst_trashcontents.moc"
