// The chosen total, the plan lines and the cleanup: items go to the freedesktop Trash (and can
// be put back), a failed move is counted and logged, protected and list-only items never move.
#include "storagefixture.h"
#include "testmain.h"
#include "testutil.h"

#include "core/globals.h"
#include "platform/trash.h"
#include "platform/userdefaults.h"
#include "storage/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using kv::StorageItem;
using kv::TrashCheck;

// Lets a TrashCheck travel through a QTest column, which stores its values as meta-types. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kv::TrashCheck)

namespace {

// A double, because StorageItem counts bytes in doubles; the integer kst::mib of the fixture is a
// separate constant.
constexpr double mib = 1048576;

// A chosen item as the scan leaves it, with where its path led then.
StorageItem chosen(const QString& path, double bytes, const QString& title = QStringLiteral("캐시 x")) {
    // The values are matched to the fields by position, so the order must follow StorageItem's
    // declaration. resolvedPath() looks at the disk at this moment: create the files and links
    // first, then call this, and make any later swap of a folder afterwards.
    return StorageItem{
        QStringLiteral("앱 캐시"), title, path, bytes, 0, true, true, QStringLiteral("지워도 다시 생김"),
        kv::resolvedPath(path)};
}

// A row the simulator tool deletes, chosen, its path naming a file all the same.
StorageItem simulatorToolItem(kv::StorageKind kind, const QString& path) {
    // Everything else says "move me": the item is chosen and its path can exist. If it stays, it
    // does so because of its kind.
    StorageItem item = chosen(path, 10);
    item.kind = kind;
    item.runtimeId = QStringLiteral("ABC");
    return item;
}

// A file that cannot be opened reads as an empty string, so a missing log simply contains nothing.
// Tests that must know whether the log exists ask QFileInfo instead.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Keeps a folder's entries where they are: immutable for root (which ignores permissions),
// read-only for everyone else. Undone when it goes out of scope.
class Pinned {
public:
    // Moving an entry out of a folder needs write permission on that folder, not on the entry, so
    // it is the parent that gets locked. Anything to be placed inside must be there before this
    // runs.
    explicit Pinned(const QString& dir) : dir_(dir) {
        if (::geteuid() != 0) {
            ok_ = QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The flags are read first and written back with one bit added, so others already set on
        // the folder survive. A file system without such flags fails here, ok() stays false and
        // the test is skipped.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ok_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    // Must run before the temporary home is deleted, or the locked folder could not be emptied.
    // Locals are destroyed in reverse order, so declare a Pinned after the home it locks. If
    // locking failed there is nothing to undo.
    ~Pinned() {
        if (!ok_) return;
        if (::geteuid() != 0) {
            QFile::setPermissions(dir_,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return;
        }
        const int fd = ::open(QFile::encodeName(dir_).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // Clears just the bit the constructor added.
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    // A copy would unlock the folder when it is destroyed, while the first object still counts on
    // the lock.
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    bool ok() const { return ok_; }

private:
    QString dir_;
    bool ok_ = false;
};

} // namespace

// The tests that move something build a temporary home first, so that items, log and Trash lie
// inside it, and then judge the cleanup by three traces: the sentence it returns, what is left on
// disk and what the log says.
class StorageCleanTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so the language one row sets
    // does not leak into the next.
    void cleanup() { kv::defaults::remove(QStringLiteral("appLang")); }

    void selectedBytes() {
        // Only items with include set are added up: 100 + 50 becomes 100 once the second is
        // switched off. An empty list gives 0.
        QList<StorageItem> items = {chosen("/a", 100), chosen("/b", 50)};
        items[1].include = false;
        QCOMPARE(kv::Storage::selectedBytes(items), 100.0);
        QCOMPARE(kv::Storage::selectedBytes({}), 0.0);
    }

    void planLines_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("lines");
        // The Korean line also carries whether the item can be remade and the reason; the English
        // one stops after the title. Items hold Korean titles, and their first word is translated
        // when the line is made: "캐시 Homebrew" becomes "Cache Homebrew".
        QTest::newRow("ko") << "ko"
                            << QStringList{
                                   "비움 · 60MB · 캐시 Homebrew [다시 만들 수 있음] — 지워도 다시 생김",
                                   "목록 · 2.0GB · 보관 A.xcarchive [되살릴 수 없음] — 배포용 기록 — 목록만"};
        QTest::newRow("en") << "en"
                            << QStringList{"Clean · 60MB · Cache Homebrew",
                                           "List only · 2.0GB · Archive A.xcarchive"};
    }
    void planLines() {
        QFETCH(QString, lang);
        QFETCH(QStringList, lines);
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), lang);
        // One item of each sort: the first is included and reads as cleaned, the second is not and
        // reads as list only. The sizes cover both units: 60 MiB prints as 60MB, 2 * 1024 MiB as
        // 2.0GB.
        const QList<StorageItem> items = {
            chosen("/c", 60 * mib, QStringLiteral("캐시 Homebrew")),
            StorageItem{QStringLiteral("엑스코드 보관(Archives)"), QStringLiteral("보관 A.xcarchive"), "/a",
                        2 * 1024 * mib, 0, false, false, QStringLiteral("배포용 기록 — 목록만")}};
        QCOMPARE(kv::Storage::planLines(items), lines);
        QVERIFY(kv::Storage::planLines({}).isEmpty());
    }

    // Three chosen items, one of which cannot move: two go, the third stays, is counted and logged.
    void cleanMovesWhatItCan_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("ko") << "ko"
                            << "휴지통으로 옮김 2개 (3MB), 못 옮김 1개(기록 참고)";
        QTest::newRow("en") << "en"
                            << "Moved 2 items to the Trash (3MB), 1 could not be moved (see the log)";
    }
    void cleanMovesWhatItCan() {
        QFETCH(QString, lang);
        QFETCH(QString, sentence);
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), lang);
        QVERIFY(QDir().mkpath(home.file("Library/Logs")));
        const QString folder = home.file("Library/Caches/Homebrew");
        const QString file = home.file("Developer/Shop/build/Shop 1.0 (베타).dmg");
        // The item that must stay has a parent of its own. Pinning Library/Caches itself would
        // hold the Homebrew folder in place as well.
        const QString stuck = home.file("Library/Caches/pinned/pip");
        QVERIFY(kt::makeSizedFile(folder + "/blob", 4096));
        QVERIFY(kt::makeSizedFile(file, 8192));
        QVERIFY(kt::makeSizedFile(stuck + "/blob", 4096));
        Pinned pin(home.file("Library/Caches/pinned"));
        // Without a working lock the third item would move too and the counts would be wrong, so
        // the test is skipped rather than failed.
        if (!pin.ok()) QSKIP("cannot keep a folder's entries in place here");

        // The stuck item stands in the middle to show that one failure does not stop the items
        // after it. The total counts what moved, 1 + 2 = 3MB without the 5, and comes from the
        // sizes stored in the items: the files on disk hold only a few kilobytes.
        const QString result =
            kv::Storage::clean({chosen(folder, 1 * mib), chosen(stuck, 5 * mib), chosen(file, 2 * mib)});
        QCOMPARE(result, sentence);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QFileInfo::exists(stuck + "/blob"));
        const QString trash = kv::platform::trashFilesDir();
        // Makes sure the Trash in use is the one of the temporary home, not that of whoever runs
        // the tests.
        QVERIFY(trash.startsWith(home.path() + "/"));
        QVERIFY(QFileInfo(trash + "/Homebrew/blob").isFile());
        QCOMPARE(QFileInfo(trash + "/Shop 1.0 (베타).dmg").size(), 8192);
        const QStringList logLines = readAll(kv::logPath).split('\n', Qt::SkipEmptyParts);
        // One failure, one line: the two successful moves leave nothing in the log. The line is
        // Korean in the English row as well, because the log does not follow the display language.
        QCOMPARE(logLines.size(), 1);
        QVERIFY2(logLines.first().contains(QStringLiteral(" 휴지통으로 못 옮김 ") + stuck + ": "),
                 qPrintable(logLines.first()));
    }

    // The Trash remembers where an item came from, so any freedesktop tool can put it back.
    void trashedItemCanBeRestored() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("ko"));
        // The name holds what a Trash record has to encode: a blank, Hangul and a literal percent
        // sign.
        const QString original = home.file("Developer/My App/build/앱 1.0%.dmg");
        QVERIFY(kt::writeFile(original, "installer bytes"));
        QCOMPARE(kv::Storage::clean({chosen(original, 15)}), QStringLiteral("휴지통으로 옮김 1개 (0KB)"));
        QVERIFY(!QFileInfo::exists(original));

        // The record carries the trashed file's full name plus ".trashinfo"; that shared name is
        // how a Trash tool pairs the two.
        const QString info = readAll(kv::platform::trashInfoDir() + "/앱 1.0%.dmg.trashinfo");
        const QStringList lines = info.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("[Trash Info]"));
        QVERIFY(lines.value(1).startsWith("Path="));
        // Cuts off "Path=", five characters. Proper encoding leaves pure ASCII, so the conversion
        // to Latin-1 loses nothing.
        const QByteArray encoded = lines.value(1).mid(5).toLatin1();
        // Percent-encoded: no raw blanks, no raw non-ASCII, a literal % written as %25.
        QVERIFY(!encoded.contains(' '));
        QVERIFY(encoded.contains("%20"));
        // "1.0%.dmg" has to become "1.0%25.dmg". Left raw, "%.d" would be taken for an escape when
        // the path is decoded, and the file would go back under another name.
        QVERIFY(encoded.contains("%25.dmg"));
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)), original);
        QVERIFY(lines.value(2).startsWith("DeletionDate="));
        QVERIFY(QDateTime::fromString(lines.value(2).mid(13), Qt::ISODate).isValid());

        // Putting it back the way a Trash tool does.
        const QString trashed = kv::platform::trashFilesDir() + "/앱 1.0%.dmg";
        // The target is the decoded record, not the path the test remembers, so the record alone
        // is enough to restore the file. The rename creates no folders: it works because the
        // cleanup took the file and left its folder.
        QVERIFY(QFile::rename(trashed, QString::fromUtf8(QByteArray::fromPercentEncoding(encoded))));
        QCOMPARE(readAll(original), QStringLiteral("installer bytes"));
    }

    // Never moved and never counted: list-only items, what the simulator tool deletes and protected paths,
    // also when a link leads into a protected folder.
    void protectedAndListOnlyStay() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("ko"));
        QVERIFY(QDir().mkpath(home.file("Library/Logs")));
        QVERIFY(kt::makeSizedFile(home.file("Documents/work/report.txt"), 10));
        QVERIFY(kt::makeSizedFile(home.file("Developer/p/.git/objects/pack"), 10));
        QVERIFY(kt::makeSizedFile(home.file("Library/Caches/listed/blob"), 10));
        QVERIFY(QDir().mkpath(home.file("Developer")));
        // The path through Developer/work looks like an ordinary project file. Only resolving the
        // link shows that it lies in Documents.
        QVERIFY(QFile::link(home.file("Documents/work"), home.file("Developer/work")));
        StorageItem listed = chosen(home.file("Library/Caches/listed"), 10);
        listed.include = false;
        // All but the last are marked as chosen, so it is the cleanup that has to refuse them. The
        // two simulator rows and the list-only one share a single folder; its blob still being
        // there afterwards answers for all three.
        const QList<StorageItem> items = {
            chosen(home.path(), 10),
            chosen(home.file("Documents/work"), 10),
            chosen(home.file("Developer/p/.git/objects"), 10),
            chosen(home.file("Developer/p/.git"), 10),
            chosen(home.file("Developer/work/report.txt"), 10),
            simulatorToolItem(kv::StorageKind::unavailableSimulators, home.file("Library/Caches/listed")),
            simulatorToolItem(kv::StorageKind::simulatorRuntime, home.file("Library/Caches/listed")),
            listed};
        // The sentence has no "could not be moved" part: refused items are passed over, not
        // treated as failures. For the same reason no log file may exist afterwards.
        QCOMPARE(kv::Storage::clean(items), QStringLiteral("휴지통으로 옮김 0개 (0KB)"));
        QVERIFY(QFileInfo::exists(home.file("Documents/work/report.txt")));
        QVERIFY(QFileInfo::exists(home.file("Developer/p/.git/objects/pack")));
        QVERIFY(QFileInfo::exists(home.file("Library/Caches/listed/blob")));
        QVERIFY(!QFileInfo::exists(kv::logPath));
        QVERIFY(QDir(kv::platform::trashFilesDir()).isEmpty());
    }

    // One rule decides for the page, the command line and the Optimize plan; the cleanup moves
    // exactly what it allows.
    void oneRuleForEveryMove_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<TrashCheck>("check");
        // Three outcomes are told apart: allowed moves, refused is silently left out, and changed
        // stays but is reported as a failed move.
        QTest::newRow("a chosen cache in the home") << "cache" << TrashCheck::allowed;
        QTest::newRow("not chosen") << "unchosen" << TrashCheck::refused;
        QTest::newRow("what the simulator tool deletes") << "simulators" << TrashCheck::refused;
        QTest::newRow("a model folder, even chosen") << "model" << TrashCheck::refused;
        QTest::newRow("outside the home") << "outside" << TrashCheck::refused;
        QTest::newRow("through a folder linked out of the home") << "linkedOut" << TrashCheck::refused;
        QTest::newRow("a link into Documents") << "linkDocs" << TrashCheck::refused;
        QTest::newRow("no scan found it") << "unscanned" << TrashCheck::refused;
        QTest::newRow("its folder became a link after the scan") << "swapped" << TrashCheck::changed;
    }
    void oneRuleForEveryMove() {
        QFETCH(QString, kind);
        QFETCH(TrashCheck, check);
        kt::TempHome home;
        QTemporaryDir outside;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QVERIFY(QDir().mkpath(home.file("Library/Logs")));
        QString path = home.file("Library/Caches/pip");
        if (kind == u"model") path = home.file(".ollama/models");
        if (kind == u"outside") path = outside.filePath("pip");
        // Here Library/Caches is itself a link to a folder outside, so the path reads as lying in
        // the home while its content does not. The link must be made before the blob is written,
        // as that write goes through it.
        if (kind == u"linkedOut") {
            QVERIFY(QDir().mkpath(home.file("Library")));
            QVERIFY(QFile::link(outside.path(), home.file("Library/Caches")));
        }
        // In this case the item itself is the link, placed in a permitted folder and leading to a
        // protected one.
        if (kind == u"linkDocs") {
            QVERIFY(kt::writeFile(home.file("Documents/pip/thesis.txt"), "mine"));
            QVERIFY(QDir().mkpath(home.file("Library/Caches")));
            QVERIFY(QFile::link(home.file("Documents/pip"), path));
        }
        QVERIFY(kt::writeFile(path + "/blob", "data"));
        // The real path is recorded here, after the links of the earlier cases and before the swap
        // below. So those cases are refused for where they lead, and the swap alone counts as a
        // change.
        StorageItem item = chosen(path, 4);
        if (kind == u"unchosen") item.include = false;
        if (kind == u"simulators") item.kind = kv::StorageKind::unavailableSimulators;
        // An empty real path stands for an item that did not come from a scan: there is nothing to
        // compare the present location with, and it is refused.
        if (kind == u"unscanned") item.realPath.clear();
        // A project folder that also holds a "pip", never scanned.
        const QString other = home.file("Developer/web");
        // Afterwards Library/Caches/pip still exists, but leads to Developer/web/pip. The recorded
        // real path ends in Library/Caches/pip, and that mismatch is what gives "changed".
        if (kind == u"swapped") {
            QVERIFY(kt::writeFile(other + "/pip/index.js", "x"));
            QVERIFY(QDir().rename(home.file("Library/Caches"), home.file("Library/Caches.old")));
            QVERIFY(QFile::link(other, home.file("Library/Caches")));
        }
        // Asked before the cleanup runs, because an allowed item is gone from its path afterwards.
        QCOMPARE(kv::trashCheck(item, kv::home), check);

        const QString sentence = kv::Storage::clean({item});
        // Four bytes print as 0KB, so the counts, not the size, tell the outcomes apart.
        QCOMPARE(sentence,
                 check == TrashCheck::allowed ? QStringLiteral("Moved 1 items to the Trash (0KB)")
                 : check == TrashCheck::changed
                     ? QStringLiteral("Moved 0 items to the Trash (0KB), 1 could not be moved (see the log)")
                     : QStringLiteral("Moved 0 items to the Trash (0KB)"));
        QCOMPARE(QDir(kv::platform::trashFilesDir()).isEmpty(), check != TrashCheck::allowed);
        // The swapped case is left out because its path now runs through the link into a folder
        // that has index.js and no blob; the next line checks that folder instead.
        if (check != TrashCheck::allowed && kind != u"swapped") QVERIFY(QFileInfo::exists(path + "/blob"));
        if (kind == u"swapped") QVERIFY(QFileInfo::exists(other + "/pip/index.js"));
        // Only a changed item is worth a log line: the others never were the cleanup's to take.
        QCOMPARE(readAll(kv::logPath).contains(item.path), check == TrashCheck::changed);
    }

    // Between the plan and the move a folder on the way to a scanned item became a link: what the
    // link leads to was never scanned, so nothing moves, and the result says so.
    void aPathThatLeadsElsewhereSinceTheScanStays_data() {
        QTest::addColumn<QString>("swap"); // what is replaced by a link, and what it leads to
        QTest::addColumn<QString>("target");
        // In each row the planned path still names an existing folder after the swap. Here
        // Developer/old/node_modules leads to Developer/recent/node_modules, so checking that the
        // path exists would notice nothing.
        QTest::newRow("the project folder, to another project") << "Developer/old"
                                                                << "Developer/recent";
        QTest::newRow("node_modules itself") << "Developer/old/node_modules"
                                             << "Developer/recent/node_modules";
        QTest::newRow("the developer folder, to another tree") << "Developer"
                                                               << "elsewhere";
    }
    void aPathThatLeadsElsewhereSinceTheScanStays() {
        QFETCH(QString, swap);
        QFETCH(QString, target);
        kst::ScriptedHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        QVERIFY(QDir().mkpath(home.file("Library/Logs")));
        QVERIFY(home.folder("Developer/old/node_modules", kst::over, 90));
        // Has to come after the line above: creating node_modules inside the project gives the
        // project folder a fresh modification time.
        QVERIFY(home.age("Developer/old", 90));
        QVERIFY(home.folder("Developer/recent/node_modules", kst::over, 2));
        QVERIFY(home.folder("elsewhere/old/node_modules", kst::over, 2));
        const QList<StorageItem> items = kv::Storage::scan(2);
        QList<StorageItem> plan;
        for (const StorageItem& item : items)
            if (item.include) plan.append(item);
        // The scan must choose the old project's folder and nothing else. Otherwise a final "Moved
        // 0" could simply come from an empty plan, or the count of failures could belong to
        // another item.
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan.first().path, home.file("Developer/old/node_modules"));

        // Renaming frees the name for the link and keeps the scanned folder on disk, as happens
        // when a user moves a project away.
        QVERIFY(QDir().rename(home.file(swap), home.file(swap + ".moved")));
        QVERIFY(QFile::link(home.file(target), home.file(swap)));
        // Counted as a failure, unlike a refused item: the user was shown this item in the plan
        // and has to learn that it stayed.
        QCOMPARE(kv::Storage::clean(plan),
                 QStringLiteral("Moved 0 items to the Trash (0KB), 1 could not be moved (see the log)"));
        QVERIFY(QFileInfo::exists(home.file(target)));
        QVERIFY(QFileInfo(home.file(target)).isDir());
        QVERIFY(QDir(kv::platform::trashFilesDir()).isEmpty());
        QVERIFY(readAll(kv::logPath).contains(QStringLiteral("휴지통으로 못 옮김 ") + plan.first().path));
    }

    void nothingChosen() {
        kt::TempHome home;
        kv::defaults::setString(QStringLiteral("appLang"), QStringLiteral("en"));
        // An empty list still gives the full sentence with zeros, so a caller can show the result
        // without a special case.
        QCOMPARE(kv::Storage::clean({}), QStringLiteral("Moved 0 items to the Trash (0KB)"));
    }
};

KELVRIN_TEST(StorageCleanTest)
#include "tst_storageclean.moc"
