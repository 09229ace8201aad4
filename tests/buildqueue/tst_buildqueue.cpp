// Installing, recognising, updating and removing ~/.local/bin/heavy.sh on a temporary home.
#include "buildqueue/buildqueue.h"
#include "core/globals.h"
#include "platform/trash.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using kv::BuildQueue::Result;
namespace bq = kv::BuildQueue;

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a missing log counts
// as an empty log, and a test that compares two reads has to know that the first was not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString logText() {
    return QString::fromUtf8(readAll(kv::logPath));
}

// A script with all three marks, padded to the given size.
QByteArray ownScript(const QByteArray& version, qsizetype size = 0) {
    // The version sits in the second line, so ownScript("1") and ownScript("2") have the same size
    // and marks and differ in one byte.
    QByteArray text = "#!/bin/bash\n# heavy.sh — the build queue of Kelvrin, " + version + "\necho ok\n";
    // Whole padding lines are added until the size is reached, so the result can run over by less
    // than one line; with size 0 nothing is added.
    while (text.size() < size)
        text += "# padding padding padding padding padding padding padding padding padding padding\n";
    return text;
}

// Follows links and keeps the setuid, setgid and sticky bits along with the permissions. A failed
// stat gives 0, which cannot pass for the 0700 or 0755 the tests expect.
mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Uses lstat, so a link gives its own inode, not its target's. An equal number before and after a
// call shows that the file was not swapped for another with the same content.
ino_t inodeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Hidden and System bring in dot files, broken links and FIFOs, so an empty list means that
// nothing at all went to the trash. A trash folder that does not exist lists as empty too.
QStringList trashedFiles() {
    return QDir(kv::platform::trashFilesDir())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

class BuildQueueFileTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and data row, also when a failed check returned
    // early. The resource path is shared by the whole process, so an override left behind would
    // reach the next test.
    void cleanup() { bq::setResourcePathForTest({}); }

    void shippedScriptIsOurs() {
        const std::optional<QString> resource = bq::resourceScriptPath();
        // A failed QVERIFY returns from the test, so the optional is not dereferenced when it is
        // empty.
        QVERIFY(resource);
        QVERIFY(bq::isOurs(*resource));
    }

    void foreignFileIsNeverTouched_data() {
        QTest::addColumn<QByteArray>("content");
        // The first four rows spoil one mark and keep the rest: the dash, the encoding (0xff and
        // 0xfe do not occur in UTF-8), the position of the first line, the case of the name. A
        // check that skipped one mark would accept its row.
        QTest::newRow("hyphen instead of the em dash") << QByteArray("#!/bin/bash\n# heavy.sh - Kelvrin\n");
        QTest::newRow("not UTF-8") << QByteArray("#!/bin/bash\n# heavy.sh — Kelvrin \xff\xfe\n");
        QTest::newRow("no #!/bin/bash at the start") << QByteArray("\n#!/bin/bash\n# heavy.sh — Kelvrin\n");
        QTest::newRow("product name in other case") << QByteArray("#!/bin/bash\n# heavy.sh — kelvrin\n");
        QTest::newRow("the user's own script") << QByteArray("#!/bin/sh\nmake -j1 \"$@\"\n");
    }
    void foreignFileIsNeverTouched() {
        QFETCH(QByteArray, content);
        kt::TempHome home;
        const QString path = bq::scriptPath();
        QVERIFY(kt::writeFile(path, content));
        // 0700 differs from the 0755 that install() sets, so a chmod of the foreign file would
        // show below.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
        const ino_t inode = inodeOf(path);

        QVERIFY(!bq::isOurs(path));
        QVERIFY(!bq::isInstalled());
        QVERIFY(!bq::isOutdated());
        QCOMPARE(bq::install(), Result::foreignFile);
        QCOMPARE(bq::uninstall(), Result::foreignFile);

        QCOMPARE(readAll(path), content);
        QCOMPARE(modeOf(path), mode_t(0700));
        QCOMPARE(inodeOf(path), inode);
        // The hidden files are listed as well, so a temporary file left by the refused install
        // would fail here.
        QCOMPARE(QDir(bq::binDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"heavy.sh"});
        QVERIFY(trashedFiles().isEmpty());
        QVERIFY(logText().isEmpty());
    }

    // A FIFO or a link to /dev/zero where the command file goes: the Settings page asks about it
    // on the main thread, so the answer comes at once, and nothing replaces it.
    void somethingHostileInThePlaceIsForeign_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
    }
    void somethingHostileInThePlaceIsForeign() {
        QFETCH(QString, kind);
        kt::TempHome home;
        QVERIFY(kt::makeHostileEntry(bq::scriptPath(), kind));
        // Opening a FIFO for reading can block until a writer comes, and reading /dev/zero has no
        // end, so these calls have to find out what kind of entry it is before they read it. The
        // limit covers all three together.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!bq::isInstalled());
        QVERIFY(!bq::isOutdated());
        QCOMPARE(bq::install(), Result::foreignFile);
        QVERIFY(timer.elapsed() < 5000);
        // isFile() follows links, and neither a FIFO nor /dev/zero is a regular file. A script put
        // in its place would be a regular file and no link, and would fail both halves.
        QVERIFY(!QFileInfo(bq::scriptPath()).isFile() || QFileInfo(bq::scriptPath()).isSymLink());
    }

    void danglingLinkIsInTheWay() {
        kt::TempHome home;
        QDir().mkpath(bq::binDir());
        // QFileInfo::exists() is false for a link whose target is missing, so install() cannot
        // rely on it to find the place free. Writing through the link would create the target,
        // which the last check rules out.
        QVERIFY(QFile::link(home.file("missing-target"), bq::scriptPath()));
        QCOMPARE(bq::install(), Result::foreignFile);
        QVERIFY(QFileInfo(bq::scriptPath()).isSymLink());
        QVERIFY(!QFileInfo::exists(home.file("missing-target")));
    }

    void installCreatesTheFolderAndGives0755() {
        kt::TempHome home;
        const QString resource = home.file("bundle/heavy.sh");
        QVERIFY(kt::writeFile(resource, ownScript("1")));
        // The source is 0600, so the 0755 checked below cannot come from copying its permissions.
        QVERIFY(::chmod(QFile::encodeName(resource).constData(), 0600) == 0);
        bq::setResourcePathForTest(resource);
        QVERIFY(!QFileInfo::exists(bq::binDir()));

        QCOMPARE(bq::install(), Result::ok);
        QCOMPARE(readAll(bq::scriptPath()), ownScript("1"));
        QCOMPARE(modeOf(bq::scriptPath()), mode_t(0755));
        QVERIFY(bq::isInstalled());
        QVERIFY(!bq::isOutdated());
        QVERIFY(logText().contains("build queue: installed " + bq::scriptPath()));
        // Nothing but the command file is left in the folder.
        QCOMPARE(QDir(bq::binDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"heavy.sh"});
    }

    // One changed byte makes the installed copy outdated; updating swaps the file in one step, so a
    // bash that is reading the old copy keeps reading the old text to its end.
    void oneByteDifferenceIsOutdatedAndUpdateReplacesInOneStep() {
        kt::TempHome home;
        const QString resource = home.file("bundle/heavy.sh");
        QByteArray text = ownScript("1", 4000);
        QVERIFY(kt::writeFile(resource, text));
        bq::setResourcePathForTest(resource);
        QCOMPARE(bq::install(), Result::ok);
        QVERIFY(!bq::isOutdated());

        // Changes the last character before the final line feed. Size and marks stay the same, so
        // only a comparison of the contents can tell the copies apart, and the installed file
        // counts as installed and outdated at once.
        text[text.size() - 2] = 'X';
        QVERIFY(kt::writeFile(resource, text));
        QVERIFY(bq::isOutdated());
        QVERIFY(bq::isInstalled());

        // Opened before the update, this handle stays with the old file when the name is given to
        // a new one. Its 100 bytes plus the rest must make up the old text, while a fresh open
        // reads the new text.
        QFile running(bq::scriptPath());
        QVERIFY(running.open(QIODevice::ReadOnly));
        const QByteArray start = running.read(100);
        QCOMPARE(bq::install(), Result::ok);
        QCOMPARE(start + running.readAll(), ownScript("1", 4000));
        QCOMPARE(readAll(bq::scriptPath()), text);
        QCOMPARE(modeOf(bq::scriptPath()), mode_t(0755));
        QVERIFY(!bq::isOutdated());
    }

    // A copy that cannot be written completely leaves the working command file in place.
    void failedCopyKeepsTheWorkingFile() {
        kt::TempHome home;
        const QString resource = home.file("bundle/heavy.sh");
        QVERIFY(kt::writeFile(resource, ownScript("1")));
        bq::setResourcePathForTest(resource);
        QCOMPARE(bq::install(), Result::ok);
        QVERIFY(kt::writeFile(resource, ownScript("2", 20000)));

        // Files may not grow past 8000 bytes while the update runs (as on a full disk).
        struct rlimit old;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        // A write past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error that install() can report.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
        // without privileges.
        small.rlim_cur = 8000;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // The result is kept and compared after the limit and the signal handler are back. A
        // failing QCOMPARE here would return at once and leave the limit on the tests that follow.
        const Result result = bq::install();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);

        QCOMPARE(result, Result::failed);
        QVERIFY(logText().contains("build queue: install failed "));
        QCOMPARE(readAll(bq::scriptPath()), ownScript("1"));
        QCOMPARE(modeOf(bq::scriptPath()), mode_t(0755));
        QCOMPARE(QDir(bq::binDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"heavy.sh"});
    }

    void uninstallMovesTheFileToTheTrash() {
        kt::TempHome home;
        QCOMPARE(bq::install(), Result::ok);
        const QByteArray installed = readAll(bq::scriptPath());
        QVERIFY(!installed.isEmpty());

        QCOMPARE(bq::uninstall(), Result::ok);
        QVERIFY(!QFileInfo::exists(bq::scriptPath()));
        QCOMPARE(trashedFiles(), QStringList{"heavy.sh"});
        QCOMPARE(readAll(kv::platform::trashFilesDir() + "/heavy.sh"), installed);
        // The desktop trash keeps a .trashinfo record beside the files folder for each trashed
        // item, so both halves are checked.
        QVERIFY(QFileInfo::exists(kv::platform::trashInfoDir() + "/heavy.sh.trashinfo"));
        QVERIFY(logText().contains("build queue: moved to Trash " + bq::scriptPath()));

        // Nothing left to remove: fine, and not worth a log line.
        const QString before = logText();
        QCOMPARE(bq::uninstall(), Result::ok);
        QCOMPARE(logText(), before);
        QCOMPARE(trashedFiles().size(), 1);
    }

    void missingResourceFailsAndLogs() {
        kt::TempHome home;
        const QString missing = home.file("no-such-bundle/heavy.sh");
        bq::setResourcePathForTest(missing);
        QVERIFY(!bq::resourceScriptPath());
        QCOMPARE(bq::install(), Result::failed);
        QVERIFY(logText().contains("build queue: heavy.sh not in bundle"));
        // The missing source is noticed before the folder is made, so a failed first install
        // leaves no empty folder behind.
        QVERIFY(!QFileInfo::exists(bq::binDir()));

        bq::setResourcePathForTest({});
        QCOMPARE(bq::install(), Result::ok);
        const QByteArray installed = readAll(bq::scriptPath());
        bq::setResourcePathForTest(missing);
        QCOMPARE(bq::install(), Result::failed);
        QCOMPARE(readAll(bq::scriptPath()), installed);
        // With no bundled copy there is nothing to compare with, and the installed file is not
        // reported as outdated.
        QVERIFY(!bq::isOutdated());
        // Turning it off still works without the bundle's copy.
        QCOMPARE(bq::uninstall(), Result::ok);
        QVERIFY(!QFileInfo::exists(bq::scriptPath()));
    }
};

KELVRIN_TEST(BuildQueueFileTest)
#include "tst_buildqueue.moc"
