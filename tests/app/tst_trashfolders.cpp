// The Trash plan over every trash folder of ours: the home Trash and the trash folders of other
// file systems we moved items into.
#include "app/planner.h"
#include "core/globals.h"
#include "platform/trash.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// Runs the Trash from end to end on real files: items are moved into a trash folder,
// trashFolders() finds the folders, Planner::trash() turns them into a plan, and only the plan's
// run() deletes. A plan is thus a picture of one moment, and the disk may change before it runs,
// which the link tests make use of. Two tests use a plain directory under the home as their
// volume, and the last one mounts a real file system. Results are checked on disk as well as in
// the reported lines.
class TrashFoldersPlanTest : public kt::EnglishHomeTest {
    Q_OBJECT

    // What trash-list finds under the mounted volume (it is not in the home).
    static QStringList listed(const QString& volume) { return kt::trashListed(kv::home, volume); }

private slots:
    void measuresListsAndEmptiesTheTopdirTrash() {
        const QString volume = kv::home + "/volume";
        // Three MiB, large enough to show in the plan's size, which is compared with the same
        // figure below.
        QVERIFY(kt::makeSizedFile(volume + "/work/big.bin", 3 * 1048576));
        QVERIFY(kt::writeFile(kv::home + "/note.txt", "x"));
        // This volume is a plain directory on the same file system as the home, so its trash
        // folder has to be chosen explicitly by naming the volume.
        const auto far = kv::platform::moveToTopdirTrashForTest(volume + "/work/big.bin", volume);
        QVERIFY2(far.ok(), qPrintable(far.reason));
        QVERIFY(kv::platform::moveToTrash(kv::home + "/note.txt").ok());
        const QString uid = QString::number(::getuid());
        const QList<kv::platform::TrashFolder> folders = kv::platform::trashFolders();
        QCOMPARE(folders.size(), 2);
        // The home Trash comes first in the list, then the volume's folder, which carries the user
        // id in its name.
        QVERIFY(folders[0].home);
        QCOMPARE(folders[1].path, volume + "/.Trash-" + uid);

        const kv::Plan plan = kv::Planner::trash();
        // Both folders are summed up in one line: one item from each makes the 2.
        QCOMPARE(plan.lines.size(), 1);
        QVERIFY2(plan.lines.first().startsWith("Permanently delete 2 items in the Trash (about "),
                 qPrintable(plan.lines.first()));
        // At least the big file; the note and any bookkeeping files may add to it.
        QVERIFY(plan.disk >= 3 * 1048576);
        QCOMPARE(plan.run(), QStringList({"Trash emptied"}));
        QVERIFY(!QFileInfo::exists(far.trashedPath));
        // The record under info/ must go along with the file, or the folder would keep an entry
        // for something that no longer exists.
        QVERIFY(!QFileInfo::exists(volume + "/.Trash-" + uid + "/info/big.bin.trashinfo"));
        QVERIFY(kv::Planner::trash().isEmpty());
    }

    // A link put where our trash folder was is never followed by the plan.
    void aRecordedFolderReplacedByALinkIsLeftAlone() {
        const QString volume = kv::home + "/volume";
        QVERIFY(kt::writeFile(volume + "/a.txt", "a"));
        const auto far = kv::platform::moveToTopdirTrashForTest(volume + "/a.txt", volume);
        QVERIFY(far.ok());
        const QString own = volume + "/.Trash-" + QString::number(::getuid());
        QVERIFY(QDir(own).removeRecursively());
        // The link's target is laid out like a trash folder, with a files/ directory inside. If
        // the link were followed, keep.txt would look like a trashed item and be offered for
        // deletion.
        QVERIFY(kt::writeFile(kv::home + "/precious/files/keep.txt", "keep"));
        QVERIFY(QFile::link(kv::home + "/precious", own));
        // Only the home Trash is left; the recorded folder is dropped because a link has taken its
        // place.
        QCOMPARE(kv::platform::trashFolders().size(), 1);
        QVERIFY(kv::Planner::trash().isEmpty());
        QVERIFY(QFileInfo::exists(kv::home + "/precious/files/keep.txt"));
    }

    // With files/ or info/ of the home Trash a link to ~/Documents, the Trash plan offers nothing
    // to delete; swapped for one after the plan was made, the plan deletes nothing through it.
    void theHomeTrashThroughALinkIsNeverEmptied_data() {
        QTest::addColumn<QString>("linked");
        QTest::addColumn<bool>("afterThePlan");
        QTest::newRow("files/ is a link") << "files" << false;
        QTest::newRow("info/ is a link") << "info" << false;
        QTest::newRow("files/ becomes a link after the plan") << "files" << true;
        QTest::newRow("info/ becomes a link after the plan") << "info" << true;
    }
    void theHomeTrashThroughALinkIsNeverEmptied() {
        QFETCH(QString, linked);
        QFETCH(bool, afterThePlan);
        const QString documents = kv::home + "/Documents";
        // The names equal those the plan works with: a.txt as in files/ and a.txt.trashinfo as in
        // info/. Whichever of the two folders becomes a link, a delete through it would hit one of
        // these documents.
        const QStringList precious{"a.txt", "a.txt.trashinfo", "b.txt", "b.txt.trashinfo"};
        for (const QString& name : precious)
            QVERIFY(kt::writeFile(documents + "/" + name, "mine"));
        const QString trash = kv::platform::homeTrashDir();
        // The real folder is moved aside before the link is made, because a link cannot be created
        // under a name that is taken. mkpath() covers a folder that does not exist yet, and the
        // result is false as soon as one step fails.
        const auto swap = [&] {
            const QString place = trash + "/" + linked;
            return QDir().mkpath(place) && QFile::rename(place, place + ".real") &&
                   QFile::link(documents, place);
        };
        kv::Plan plan;
        if (afterThePlan) {
            QVERIFY(kt::writeFile(kv::home + "/a.txt", "trashed"));
            QVERIFY(kt::writeFile(kv::home + "/b.txt", "trashed"));
            QVERIFY(kv::platform::moveToTrash(kv::home + "/a.txt").ok());
            QVERIFY(kv::platform::moveToTrash(kv::home + "/b.txt").ok());
            // Made while both folders are still real, so it lists two items. The swap that follows
            // can only be noticed when the plan runs.
            plan = kv::Planner::trash();
            QVERIFY(plan.lines.first().startsWith("Permanently delete 2 items"));
            QVERIFY(swap());
            // Both items are counted as not deleted, also when only info/ is the link.
            QCOMPARE(plan.run(), QStringList({"Trash emptied (2 could not be deleted)"}));
        } else {
            // Both folders are created first, so that just the one under test is a link and the
            // other is an ordinary directory.
            QVERIFY(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));
            QVERIFY(QDir(trash + "/" + linked).removeRecursively());
            QVERIFY(QFile::link(documents, trash + "/" + linked));
            QVERIFY(kv::Planner::trash().isEmpty());
        }
        QStringList sorted = precious;
        sorted.sort();
        // The whole listing is compared, so a document that is missing fails the test, and so does
        // a file added through the link.
        QCOMPARE(QDir(documents).entryList(QDir::Files, QDir::Name), sorted);
    }

    // A real second file system: a tmpfs mounted in a mount namespace of this test only.
    void aTmpfsVolume() {
        if (::getuid() != 0) QSKIP("mounting a tmpfs needs root");
        // The order matters: the namespace is split off first, then its mounts are made private
        // all the way down. Without the second step the tmpfs could spread to the mounts of the
        // rest of the system; without the first, the system's own mounts would be changed.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("no mount namespace here");
        QTemporaryDir mountPoint(QDir::tempPath() + "/kelvrin-tmpfs-XXXXXX");
        QVERIFY(::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=16m") ==
                0);
        const QString item = mountPoint.path() + "/project/report.pdf";
        QVERIFY(kt::makeSizedFile(item, 1048576));
        const auto r = kv::platform::moveToTrash(item);
        QVERIFY2(r.ok(), qPrintable(r.reason));
        // The test gets this far only as root, so the user id in the folder's name is 0.
        QCOMPARE(r.trashedPath, mountPoint.path() + "/.Trash-0/files/report.pdf");
        // Restorable meanwhile: trash-cli finds it in the volume's own trash.
        if (kt::haveTrashList()) QCOMPARE(listed(mountPoint.path()), QStringList{item});

        const kv::Plan plan = kv::Planner::trash();
        // The home Trash is empty here, so the single item is the one on the tmpfs. The emptiness
        // check comes first because first() must not be called on an empty list.
        QVERIFY2(!plan.lines.isEmpty() && plan.lines.first().startsWith("Permanently delete 1 items"),
                 qPrintable(plan.lines.join('\n')));
        QCOMPARE(plan.run(), QStringList({"Trash emptied"}));
        QVERIFY(!QFileInfo::exists(r.trashedPath));
        if (kt::haveTrashList()) QCOMPARE(listed(mountPoint.path()), QStringList());
        // Unmounted before mountPoint goes out of scope, since a directory that is still a mount
        // point cannot be removed. Success also shows that nothing holds a file open on the
        // volume.
        QCOMPARE(::umount(QFile::encodeName(mountPoint.path()).constData()), 0);
    }
};

KELVRIN_TEST(TrashFoldersPlanTest)
#include "tst_trashfolders.moc"
