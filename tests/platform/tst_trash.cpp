/*
 * Checks moving items to the freedesktop Trash and removing them for good, using real files under
 * a temporary home. Before each test a new home is made and handed to the platform code through
 * setTrashHome, so paths built by file() and those from homeTrashDir() share one root. A test
 * builds its starting tree, calls the platform function, then reads the disk back, so the returned
 * outcome is compared with what really happened. For trash folders on other volumes, the top
 * folder is passed in explicitly, which lets a plain subfolder play the mounted volume.
 */
#include "platform/trash.h"
#include "testmain.h"
#include "testutil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Makes missing parent folders first and replaces existing content. False means the file could not
// be opened or took fewer bytes than given.
bool write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with content that is not empty.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Includes dot files and broken links, so leftovers of those kinds show up too. Sorting by name
// lets tests compare whole lists. A missing folder also gives an empty list, so an empty result
// does not prove that the folder exists.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// The values of one .trashinfo file.
struct Info {
    // The first line as it stands, whether or not it is the expected header.
    QString header;
    QString path; // decoded
    // Read as local time without a zone; stays invalid when the key is missing or its value does
    // not fit the format.
    QDateTime date;
};
// Takes each value after its key: 5 characters for "Path=", 13 for "DeletionDate=". Percent
// escapes become bytes before the name is decoded, because one character can span several escapes:
// %EB%A9%94 is three bytes but the single character 메. If a key is repeated, the last one wins.
Info parseInfo(const QByteArray& text) {
    Info info;
    const QList<QByteArray> lines = text.split('\n');
    info.header = QString::fromUtf8(lines.value(0));
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path="))
            info.path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
        else if (line.startsWith("DeletionDate="))
            info.date = QDateTime::fromString(QString::fromLatin1(line.mid(13)),
                                              QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    }
    return info;
}
} // namespace

// Every item and trash here lies in temporary folders of this test; the user's Trash is never used.
class TrashTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    // The home in use before the tests, put back at the end because setTrashHome outlasts a single
    // test.
    QString oldHome_;

    // Usable only between init() and cleanup(), while home_ is set. An empty argument gives the
    // home with a trailing slash.
    QString file(const QString& relative) const { return home_->path() + "/" + relative; }

private slots:
    void initTestCase() { oldHome_ = kv::platform::trashHome(); }
    // Qt Test calls this before every test function and again for each data row, so no row sees
    // the trash entries of another.
    void init() {
        home_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kelvrin-trash-XXXXXX");
        QVERIFY(home_->isValid());
        kv::platform::setTrashHome(home_->path());
    }
    // Deletes the whole temporary tree. The platform code keeps naming the deleted home until the
    // next init() or cleanupTestCase() sets another.
    void cleanup() { home_.reset(); }
    void cleanupTestCase() { kv::platform::setTrashHome(oldHome_); }

    void folders() {
        QCOMPARE(kv::platform::homeTrashDir(), file(".local/share/Trash"));
        QCOMPARE(kv::platform::trashFilesDir(), file(".local/share/Trash/files"));
        QCOMPARE(kv::platform::trashInfoDir(), file(".local/share/Trash/info"));
    }

    // A fresh home has no ~/.local/share: the Trash is made there, never under the working folder.
    void movesAnItemIntoAFreshHomeTrash() {
        QVERIFY(write(file("docs/a.txt"), "hello"));
        QTemporaryDir elsewhere;
        const QString oldCwd = QDir::currentPath();
        // An empty working folder would reveal a Trash created through a relative path. The old
        // one is restored before the first check, since a failing QVERIFY returns at once and
        // would leave the process in a folder about to be deleted.
        QDir::setCurrent(elsewhere.path());
        // The record holds whole seconds: a move at 10:00:05.7 is written as 10:00:05, which is
        // before the real start. One second of slack allows for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const kv::platform::TrashOutcome r = kv::platform::moveToTrash(file("docs/a.txt"));
        QDir::setCurrent(oldCwd);
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(r.trashedPath, kv::platform::trashFilesDir() + "/a.txt");
        QVERIFY(!QFileInfo::exists(file("docs/a.txt")));
        QCOMPARE(read(r.trashedPath), QByteArray("hello"));
        QVERIFY(entries(elsewhere.path()).isEmpty());
        const Info info = parseInfo(read(kv::platform::trashInfoDir() + "/a.txt.trashinfo"));
        QCOMPARE(info.header, QStringLiteral("[Trash Info]"));
        QCOMPARE(info.path, QFileInfo(file("docs/a.txt")).absoluteFilePath());
        QVERIFY(info.date.isValid());
        QVERIFY(info.date >= before && info.date <= QDateTime::currentDateTime().addSecs(1));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(kv::platform::homeTrashDir()).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: the Trash must be open to
        // its owner alone.
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void sameNamesGetUniqueEntries() {
        QVERIFY(write(file("one/a.txt"), "1"));
        QVERIFY(write(file("two/a.txt"), "2"));
        // This file takes the name a.txt.2 without having an info record. The second move must
        // therefore look at files/ as well as info/, skip 2 and settle on a.txt.3, leaving the
        // orphan's content untouched.
        QVERIFY(write(kv::platform::trashFilesDir() + "/a.txt.2", "orphan without a record"));
        const auto first = kv::platform::moveToTrash(file("one/a.txt"));
        const auto second = kv::platform::moveToTrash(file("two/a.txt"));
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(first.trashedPath, kv::platform::trashFilesDir() + "/a.txt");
        QCOMPARE(second.trashedPath, kv::platform::trashFilesDir() + "/a.txt.3");
        QCOMPARE(read(second.trashedPath), QByteArray("2"));
        QCOMPARE(read(kv::platform::trashFilesDir() + "/a.txt.2"), QByteArray("orphan without a record"));
        QCOMPARE(parseInfo(read(kv::platform::trashInfoDir() + "/a.txt.3.trashinfo")).path,
                 file("two/a.txt"));
        // The order follows the names: after "a.txt." the character 3 sorts before t. The orphan
        // must not have gained a record.
        QCOMPARE(entries(kv::platform::trashInfoDir()),
                 (QStringList{"a.txt.3.trashinfo", "a.txt.trashinfo"}));
    }

    void oddNamesAreRecordedExactly() {
        // The name mixes multi-byte characters with ones that have a meaning in URLs. Its percent
        // sign has to be escaped as well, or decoding could not tell it from the start of an
        // escape.
        const QString name = QStringLiteral("메모 100% #1?&.txt");
        QVERIFY(write(file("d/" + name), "x"));
        const auto r = kv::platform::moveToTrash(file("d/" + name));
        QVERIFY2(r.ok(), qPrintable(r.reason));
        const QByteArray raw = read(kv::platform::trashInfoDir() + "/" + name + ".trashinfo");
        const QByteArray pathLine = raw.split('\n').value(1);
        QVERIFY(pathLine.startsWith("Path=/"));
        // Looks at the raw line, because decoding would hide a character left unescaped. The
        // percent sign is not in the list, as the escapes themselves contain it.
        for (const char c : {' ', '#', '?', '&'})
            QVERIFY2(!pathLine.contains(c), pathLine.constData());
        QCOMPARE(parseInfo(raw).path, file("d/" + name));
    }

    void foldersAndSymlinksMoveWhole() {
        QVERIFY(write(file("proj/build/x/y.o"), "obj"));
        QVERIFY(write(file("target.txt"), "kept"));
        QVERIFY(QFile::link(file("target.txt"), file("proj/link")));
        // The trailing slash is deliberate: the entry must still be named after the folder, not
        // after the empty text behind the slash.
        const auto dir = kv::platform::moveToTrash(file("proj/build/"));
        QVERIFY2(dir.ok(), qPrintable(dir.reason));
        QCOMPARE(read(dir.trashedPath + "/x/y.o"), QByteArray("obj"));
        const auto link = kv::platform::moveToTrash(file("proj/link"));
        QVERIFY(link.ok());
        // The link itself must have moved, not the file it points to, which is checked next.
        QVERIFY(QFileInfo(link.trashedPath).isSymLink());
        QCOMPARE(read(file("target.txt")), QByteArray("kept"));
    }

    void failuresLeaveNoRecord_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing item") << "nothing/here";
        QTest::newRow("the home itself") << "";
        QTest::newRow("an ancestor of the Trash") << ".local";
        QTest::newRow("the Trash's info folder") << ".local/share/Trash/info";
        QTest::newRow("the Trash's files folder") << ".local/share/Trash/files";
        // The last part of this path is a dot, which refers to docs itself and gives no name for
        // an entry.
        QTest::newRow("dot") << "docs/.";
    }
    void failuresLeaveNoRecord() {
        QFETCH(QString, relative);
        // These folders exist beforehand, so the rows naming them, or .local above them, are
        // refused for what they are and not because they are missing.
        QVERIFY(QDir().mkpath(file("docs")));
        QVERIFY(QDir().mkpath(kv::platform::trashInfoDir()));
        QVERIFY(QDir().mkpath(kv::platform::trashFilesDir()));
        // The home is passed without the trailing slash that file("") would add.
        const auto r = kv::platform::moveToTrash(relative.isEmpty() ? home_->path() : file(relative));
        QVERIFY(!r.ok());
        QVERIFY(!r.reason.isEmpty());
        QVERIFY(entries(kv::platform::trashInfoDir()).isEmpty());
        QVERIFY(entries(kv::platform::trashFilesDir()).isEmpty());
        QVERIFY(QFileInfo::exists(file("docs")));
    }

    void topDirectoryIsTheMountPoint() {
        struct stat item {};
        QCOMPARE(::stat(QFile::encodeName(home_->path()).constData(), &item), 0);
        const QString top = kv::platform::topDirectoryOf(home_->path());
        QVERIFY(!top.isEmpty());
        struct stat topSt {};
        QCOMPARE(::stat(QFile::encodeName(top).constData(), &topSt), 0);
        // A mount point lies on the same device as the item, while its parent lies on another.
        // Both halves are checked, this one first.
        QCOMPARE(topSt.st_dev, item.st_dev);
        // The parent of the root folder is the root itself, so the parent check would fail there
        // and is skipped.
        if (top != "/") {
            struct stat up {};
            QCOMPARE(::stat(QFile::encodeName(top + "/..").constData(), &up), 0);
            QVERIFY(up.st_dev != item.st_dev);
        }
        // An item that does not exist has no top folder, and the answer is an empty string.
        QVERIFY(kv::platform::topDirectoryOf(file("missing")).isEmpty());
    }

    void topdirTrashOfAnotherFileSystem() {
        // An ordinary folder in the temporary home plays the volume, so the test needs no second
        // file system and no mount.
        const QString top = file("volume");
        const QString uid = QString::number(::getuid());
        QVERIFY(write(top + "/sub/x.bin", "x"));
        const auto r = kv::platform::moveToTopdirTrashForTest(top + "/sub/x.bin", top);
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(r.trashedPath, top + "/.Trash-" + uid + "/files/x.bin");
        // Relative to the top folder, so the volume can be mounted elsewhere.
        QCOMPARE(read(top + "/.Trash-" + uid + "/info/x.bin.trashinfo").split('\n').value(1),
                 QByteArray("Path=sub/x.bin"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(top + "/.Trash-" + uid).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void sharedTrashNeedsTheStickyBit_data() {
        QTest::addColumn<bool>("sticky");
        // The sticky bit lets only an entry's owner, the folder's owner or root rename or delete
        // it, which is what makes a folder writable by everyone fit for sharing.
        QTest::newRow("sticky: the shared .Trash") << true;
        QTest::newRow("not sticky: our own .Trash-uid") << false;
    }
    void sharedTrashNeedsTheStickyBit() {
        QFETCH(bool, sticky);
        const QString top = file("volume");
        const QString uid = QString::number(::getuid());
        QVERIFY(QDir().mkpath(top + "/.Trash"));
        // Set with chmod because the mode of a folder made by mkpath depends on the umask. 01777
        // is 0777 plus the sticky bit, so the two rows differ in that bit alone.
        QCOMPARE(::chmod(QFile::encodeName(top + "/.Trash").constData(), sticky ? 01777 : 0777), 0);
        QVERIFY(write(top + "/y", "y"));
        const auto r = kv::platform::moveToTopdirTrashForTest(top + "/y", top);
        QVERIFY2(r.ok(), qPrintable(r.reason));
        // For user 1000 the item lands in .Trash/1000/files/y when sticky, and in
        // .Trash-1000/files/y otherwise. An unsuitable shared folder is passed over and does not
        // make the move fail.
        QCOMPARE(r.trashedPath,
                 sticky ? top + "/.Trash/" + uid + "/files/y" : top + "/.Trash-" + uid + "/files/y");
    }

    // Someone else's symlink in place of our trash folder must not redirect the item.
    void refusesATrashFolderThatIsASymlink() {
        const QString top = file("volume");
        const QString uid = QString::number(::getuid());
        // The link's target already has a files folder, so code that followed the link could drop
        // the item straight into it.
        QVERIFY(QDir().mkpath(file("elsewhere/files")));
        QVERIFY(QDir().mkpath(top));
        QVERIFY(QFile::link(file("elsewhere"), top + "/.Trash-" + uid));
        QVERIFY(write(top + "/z", "z"));
        const auto r = kv::platform::moveToTopdirTrashForTest(top + "/z", top);
        QVERIFY(!r.ok());
        QVERIFY(QFileInfo::exists(top + "/z"));
        // Also shows that no info folder was created behind the link.
        QCOMPARE(entries(file("elsewhere")), QStringList{"files"});
        QVERIFY(entries(file("elsewhere/files")).isEmpty());
    }

    // The home Trash gets the checks of every trash folder: when it, its files/ or its info/ is
    // not a real folder of ours, nothing is moved anywhere and the failure says why.
    void homeTrashThatIsNoRealFolderTakesNothing_data() {
        QTest::addColumn<QString>("at");   // below ~/.local/share
        QTest::addColumn<QString>("kind"); // "link", "file" or "other user"
        QTest::newRow("files/ links to a folder of the user") << "Trash/files"
                                                              << "link";
        QTest::newRow("info/ links to a folder of the user") << "Trash/info"
                                                             << "link";
        QTest::newRow("the Trash links to a folder of the user") << "Trash"
                                                                 << "link";
        QTest::newRow("files/ is a file") << "Trash/files"
                                          << "file";
        QTest::newRow("files/ belongs to another user") << "Trash/files"
                                                        << "other user";
    }
    void homeTrashThatIsNoRealFolderTakesNothing() {
        QFETCH(QString, at);
        QFETCH(QString, kind);
        if (kind == "other user" && ::getuid() != 0) QSKIP("needs root to make a folder of another user");
        const QString documents = file("Documents");
        QVERIFY(write(documents + "/letter.txt", "mine"));
        // Makes the subfolders that this row does not replace, so that just one thing is wrong
        // with the Trash. For the row that replaces the Trash itself neither is made, as its place
        // must stay free for the link.
        for (const char* sub : {"Trash/files", "Trash/info"})
            if (at != "Trash" && at != sub)
                QVERIFY(QDir().mkpath(file(QStringLiteral(".local/share/") + sub)));
        const QString place = file(".local/share/" + at);
        // Needed for the Trash row, where the loop above has created nothing and ~/.local/share
        // does not exist yet.
        QVERIFY(QDir().mkpath(QFileInfo(place).absolutePath()));
        if (kind == "link") {
            QVERIFY(QFile::link(documents, place));
        } else if (kind == "file") {
            QVERIFY(write(place, "x"));
        } else {
            QVERIFY(QDir().mkpath(place));
            // The test runs as root here because of the skip above, so any owner other than 0
            // counts as another user.
            QCOMPARE(::chown(QFile::encodeName(place).constData(), 65534, 65534), 0);
        }
        QVERIFY(write(file("work/report.txt"), "draft"));
        const auto r = kv::platform::moveToTrash(file("work/report.txt"));
        QVERIFY(!r.ok());
        // The text is checked so that a failure for some unrelated cause does not pass as this
        // refusal.
        QVERIFY2(r.reason.contains("trash folder"), qPrintable(r.reason));
        QCOMPARE(read(file("work/report.txt")), QByteArray("draft"));
        // For the link rows this is the folder behind the link: neither the item nor a record may
        // have arrived there.
        QCOMPARE(entries(documents), QStringList{"letter.txt"});
        // Through a link or another user's folder it is not even listed; a plain file in place of
        // files/ leaves a Trash that reads as unreadable.
        QCOMPARE(kv::platform::trashFolders().isEmpty(), kind != "file");
    }

    // Emptying reaches only entries of a real trash folder: a link in the place of the folder,
    // its files/ or info/ (put there after the Trash was listed), or inside an entry, is not
    // followed.
    void removingForGoodNeverGoesThroughALink_data() {
        QTest::addColumn<QString>("swap"); // what becomes a link to ~/Documents after the move
        QTest::addColumn<bool>("removed");
        QTest::newRow("files/ swapped for a link") << "Trash/files" << false;
        QTest::newRow("info/ swapped for a link") << "Trash/info" << false;
        QTest::newRow("the Trash swapped for a link") << "Trash" << false;
        QTest::newRow("an entry that is a link to the folder") << "entry" << true;
        QTest::newRow("a folder holding a link to the folder") << "inside" << true;
    }
    void removingForGoodNeverGoesThroughALink() {
        QFETCH(QString, swap);
        QFETCH(bool, removed);
        const QString documents = file("Documents");
        // The names match the entry and its record. If files/ or info/ were followed into this
        // folder, there would be a file of the expected name to delete, and the loss would show in
        // the final listing.
        for (const char* name : {"report", "report.trashinfo", "keep.txt"})
            QVERIFY(write(documents + "/" + name, "mine"));
        if (swap == "entry") {
            QVERIFY(QDir().mkpath(file("work")));
            QVERIFY(QFile::link(documents, file("work/report")));
        } else {
            QVERIFY(write(file("work/report/draft.txt"), "draft"));
            if (swap == "inside") QVERIFY(QFile::link(documents, file("work/report/docs")));
        }
        const auto r = kv::platform::moveToTrash(file("work/report"));
        QVERIFY2(r.ok(), qPrintable(r.reason));
        const QString trash = file(".local/share/Trash");
        // Picks the three rows that replace a trash folder. The swap comes after the move, so the
        // entry was stored properly and only the removal meets the link. The real folder is
        // renamed aside to free its place.
        if (swap.startsWith("Trash")) {
            const QString place = file(".local/share/" + swap);
            QVERIFY(QFile::rename(place, place + ".real"));
            QVERIFY(QFile::link(documents, place));
        }
        // When the entry is a link or holds one, removal succeeds by deleting the link and leaving
        // its target alone. When a trash folder is itself a link, the call must refuse.
        QCOMPARE(kv::platform::removeFromTrashForGood(trash, "report"), removed);
        QCOMPARE(entries(documents), (QStringList{"keep.txt", "report", "report.trashinfo"}));
        // In the refused rows these paths may lead into Documents, which is not empty, so only
        // successful removals are checked for leaving neither item nor record.
        if (removed) {
            QVERIFY(entries(trash + "/files").isEmpty());
            QVERIFY(entries(trash + "/info").isEmpty());
        }
    }

    void refusesATrashFolderOfAnotherUser() {
        if (::getuid() != 0) QSKIP("needs root to make a folder of another user");
        const QString top = file("volume");
        // The name ends in 0 because the test runs as root at this point, so this is the folder
        // the move would use for its own user.
        QVERIFY(QDir().mkpath(top + "/.Trash-0"));
        QCOMPARE(::chown(QFile::encodeName(top + "/.Trash-0").constData(), 65534, 65534), 0);
        QVERIFY(write(top + "/w", "w"));
        const auto r = kv::platform::moveToTopdirTrashForTest(top + "/w", top);
        QVERIFY(!r.ok());
        // A refused move must leave the item where it was.
        QVERIFY(QFileInfo::exists(top + "/w"));
    }

    // An independent reader of the freedesktop Trash sees what we wrote.
    void trashCliListsTheItems() {
        if (!kt::haveTrashList()) QSKIP("trash-list (trash-cli) is not installed");
        // Spaces, a percent sign and Korean text make the outside reader depend on correct
        // escaping in the record.
        const QString odd = QStringLiteral("메모 100%.txt");
        QVERIFY(write(file("a/plain.txt"), "1"));
        QVERIFY(write(file("b/" + odd), "2"));
        QVERIFY(kv::platform::moveToTrash(file("a/plain.txt")).ok());
        QVERIFY(kv::platform::moveToTrash(file("b/" + odd)).ok());
        const QStringList ours = kt::trashListed(home_->path(), {}, file(".local/share"));
        // The reader reports original locations, so both records must decode to the full paths
        // from which the items were moved.
        QCOMPARE(ours, (QStringList{file("a/plain.txt"), file("b/" + odd)}));
    }
};

KELVRIN_TEST(TrashTest)
#include "tst_trash.moc"
