// Leftovers and the uninstall: exact places only (hostile identifiers and links find nothing and
// move nothing), the Trash checked with trash-cli, running copies asked to quit one copy at a time.
#include "bundles.h"
#include "testmain.h"
#include "testutil.h"

#include "platform/trash.h"
#include "uninstaller/leftovers.h"

#include <QtTest>

namespace {

// Covers leftover lookup by bundle identifier and the uninstall that moves a bundle and its ticked
// leftovers, all inside a test home. The usual path builds a bundle with ut::makeBundle() and
// files under lib(), passes what kv::findLeftovers() returns to kv::performUninstall(), and then
// looks at the disk or the Trash. Requests are filled by position as id, name, path and leftovers.
// Tests with running copies store what they saw and stop the processes they must clean up before
// checking the outcome, because a failed check returns from the test at once.
class UninstallTest : public ut::AppsHomeTest {
    Q_OBJECT

    QStringList trashListed() { return kt::trashListed(home->path()); }
    bool haveTrashList() const { return kt::haveTrashList(); }

    // Keeps the records that arrive ticked, in their order, like a user who accepts the defaults.
    // Risky finds such as Application Support arrive unticked and so drop out.
    static QList<kv::LeftRec> ticked(const QList<kv::LeftRec>& all) {
        QList<kv::LeftRec> on;
        for (const kv::LeftRec& rec : all)
            if (rec.on) on.append(rec);
        return on;
    }

private slots:

    void leftoversInPlaceOrderWithTheirTicks() {
        const QString bid = "com.foo.bar";
        for (const char* rel :
             {"Containers/com.foo.bar/x", "Application Support/com.foo.bar/data",
              "Cookies/com.foo.bar.binarycookies", "WebKit/com.foo.bar/w", "HTTPStorages/com.foo.bar/h",
              "Saved Application State/com.foo.bar.savedState/s", "Preferences/ByHost/com.foo.bar.1234.plist",
              "Preferences/ByHost/com.foo.bar.helper.5678.plist",
              "Preferences/ByHost/com.foo.barx.1234.plist", "Preferences/com.foo.bar.plist",
              "Caches/com.foo.bar/c", "Caches/com.foo.barista/c", "Logs/com.foo.bar/l"})
            QVERIFY(kt::writeFile(lib(rel), "x"));
        QVERIFY(kt::makeSizedFile(lib("Caches/com.foo.bar/big"), 2 * 1024 * 1024));
        const QList<kv::LeftRec> found = kv::findLeftovers(bid);
        QStringList labels;
        QStringList paths;
        for (const kv::LeftRec& rec : found) {
            labels.append(rec.label + (rec.on ? "+" : "-") + (rec.risky ? "!" : ""));
            paths.append(rec.path);
        }
        // Together the three slices cover the whole list, ten records in a fixed order, so one
        // extra find would fail. That rules out Caches/com.foo.barista, whose name merely begins
        // with the id, and Logs/com.foo.bar, which has no label here.
        QCOMPARE(labels.mid(0, 2), (QStringList{"Cache+", "Settings+"}));
        QCOMPARE(labels.mid(2, 2), (QStringList{"Settings (this Mac)+", "Settings (this Mac)+"}));
        QCOMPARE(labels.mid(4), (QStringList{"Window state+", "Network cache+", "Web data+", "Cookies+",
                                             "App data-!", "App container-!"}));
        // After the id a ByHost name must go on with a dot: com.foo.bar.1234 and
        // com.foo.bar.helper.5678 do, com.foo.barx.1234 does not.
        QVERIFY(!paths.contains(lib("Preferences/ByHost/com.foo.barx.1234.plist")));
        QVERIFY(paths.contains(lib("Preferences/ByHost/com.foo.bar.helper.5678.plist")));
        QVERIFY(found[0].bytes >= 2 * 1024 * 1024);
        QCOMPARE(found[0].why, QStringLiteral("Files the app kept for speed. Safe to remove."));
    }

    void hostileIdentifiersFindAndMoveNothing_data() {
        QTest::addColumn<QString>("bid");
        QTest::newRow("climbs out") << "../../Documents";
        QTest::newRow("empty") << "";
        QTest::newRow("leading dot") << ".Documents";
        QTest::newRow("double dot inside") << "com..foo";
        QTest::newRow("slash") << "com.foo/../../Documents";
        QTest::newRow("space") << "com.foo bar";
        QTest::newRow("non-ASCII letter") << "com.föo";
    }
    void hostileIdentifiersFindAndMoveNothing() {
        QFETCH(QString, bid);
        QVERIFY(!kv::isSafeBundleId(bid));
        QVERIFY(kt::writeFile(home->file("Documents/thesis.txt"), "mine"));
        // The slash row runs through com.foo, and its .. steps can be followed on disk only if
        // that folder exists.
        QVERIFY(QDir().mkpath(lib("Caches/com.foo")));
        // Something really lies where each id points, so an empty result comes from refusing the
        // id and not from a missing file. With ../../Documents the path climbs out of Caches and
        // its parent before it goes down into Documents.
        QVERIFY(kt::writeFile(lib("Caches/" + bid + "/x"), "x"));
        QVERIFY(kv::findLeftovers(bid).isEmpty());
        // Even a forged record naming ~/Documents is never moved.
        QVERIFY(ut::makeBundle(sys() + "/Bad.app", bid));
        // One record is built from the id, the other names Documents outright. Both are ticked and
        // go straight to the uninstall without passing the lookup.
        kv::LeftRec forged;
        forged.path = lib("Caches/" + bid);
        forged.on = true;
        kv::LeftRec documents = forged;
        documents.path = home->file("Documents");
        const kv::UninstallOutcome out =
            kv::performUninstall({bid, "Bad", sys() + "/Bad.app", {forged, documents}});
        // The bad id does not block the app, which is named by its path and lies in an allowed
        // folder. Just the forged leftovers are dropped.
        QVERIFY(out.ok);
        QVERIFY(QFileInfo::exists(home->file("Documents/thesis.txt")));
        // An id without a slash names an entry right inside Caches, which must still be there; the
        // empty id stands for Caches itself. Ids with a slash lead elsewhere and are passed over
        // here.
        QVERIFY(QFileInfo::exists(lib("Caches/" + bid)) || bid.contains('/'));
        if (haveTrashList()) QCOMPARE(trashListed(), QStringList{sys() + "/Bad.app"});
    }

    // A leftover name that is a link, or a place folder that leads elsewhere, is not the app's.
    void linksLeadingOutAreNotLeftovers() {
        QVERIFY(kt::writeFile(home->file("Documents/thesis.txt"), "mine"));
        QDir().mkpath(lib("Caches"));
        QVERIFY(QFile::link(home->file("Documents"), lib("Caches/com.foo.app")));
        QVERIFY(kt::writeFile(home->file("Elsewhere/com.foo.app.savedState/s"), "s"));
        QDir().mkpath(lib(""));
        // The savedState name above is right for the id. It is the place folder holding it that is
        // a link.
        QVERIFY(QFile::link(home->file("Elsewhere"), lib("Saved Application State")));
        QVERIFY(kt::writeFile(lib("Preferences/com.foo.app.plist"), "p"));
        const QList<kv::LeftRec> found = kv::findLeftovers("com.foo.app");
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].path, lib("Preferences/com.foo.app.plist"));
        QVERIFY(!kv::isLeftoverPathOf(lib("Caches/com.foo.app"), "com.foo.app"));
        // Begins with a proper leftover path and then climbs out again, so comparing beginnings is
        // not enough. The next line asks the same of names: com.foo.appx starts with the id but is
        // not it.
        QVERIFY(!kv::isLeftoverPathOf(lib("Caches/com.foo.app/../../../Documents"), "com.foo.app"));
        QVERIFY(!kv::isLeftoverPathOf(lib("Caches/com.foo.appx"), "com.foo.app"));
        QVERIFY(kv::isLeftoverPathOf(lib("Preferences/com.foo.app.plist"), "com.foo.app"));
    }

    void uninstallMovesTheAppAndTheTickedLeftovers() {
        if (!haveTrashList()) QSKIP("trash-list (trash-cli) is not installed");
        const QString app = sys() + "/Foo.app";
        QVERIFY(ut::makeBundle(app, "com.foo.app", {}, ut::Format::binary));
        QVERIFY(kt::writeFile(lib("Caches/com.foo.app/c"), "c"));
        QVERIFY(kt::writeFile(lib("Preferences/com.foo.app.plist"), "p"));
        QVERIFY(kt::writeFile(lib("Application Support/com.foo.app/work"), "w"));
        const QList<kv::LeftRec> found = kv::findLeftovers("com.foo.app");
        // Three are found but two arrive ticked, the cache and the preferences. Application
        // Support is looked at last, to show that an unticked find stays where it is.
        QCOMPARE(found.size(), 3);
        const kv::UninstallOutcome out = kv::performUninstall({"com.foo.app", "Foo", app, ticked(found)});
        QVERIFY(out.ok);
        QCOMPARE(out.message,
                 QStringLiteral("\"Foo\" was moved to the Trash.\nTo undo, take it out of the Trash. "
                                "Disk space is freed once you empty the Trash."));
        QStringList expected{sys() + "/Foo.app", lib("Caches/com.foo.app"),
                             lib("Preferences/com.foo.app.plist")};
        expected.sort();
        QCOMPARE(trashListed(), expected);
        QVERIFY(QFileInfo::exists(lib("Application Support/com.foo.app/work")));
    }

    void aLeftoverThatCannotMoveIsCounted() {
        const QString app = sys() + "/Foo.app";
        QVERIFY(ut::makeBundle(app, "com.foo.app"));
        QVERIFY(kt::writeFile(lib("Cookies/com.foo.app.binarycookies"), "k"));
        QVERIFY(kt::writeFile(lib("Caches/com.foo.app/c"), "c"));
        const QList<kv::LeftRec> found = kv::findLeftovers("com.foo.app");
        // An immutable folder keeps even root from renaming out of it.
        const QString cookies = lib("Cookies");
        // Moving a file out changes its parent folder, so the flag goes on Cookies and not on the
        // file in it. Setting it needs privileges and a file system that supports it, hence the
        // skip.
        if (QProcess::execute("/usr/bin/chattr", {"+i", cookies}) != 0)
            QSKIP("chattr +i is not possible here");
        const kv::UninstallOutcome out = kv::performUninstall({"com.foo.app", "Foo", app, found});
        // Cleared before a check can return from the test, or the test home could not be deleted
        // afterwards.
        QProcess::execute("/usr/bin/chattr", {"-i", cookies});
        // A leftover that stays behind does not make the uninstall fail: ok is true and the
        // message counts it, 1 here, since the cache could be moved and the cookies could not.
        QVERIFY(out.ok);
        QVERIFY(out.message.contains(" 1 selected items could not be moved (permissions)."));
        QVERIFY(!QFileInfo::exists(app));
        QVERIFY(!QFileInfo::exists(lib("Caches/com.foo.app")));
        QVERIFY(QFileInfo::exists(lib("Cookies/com.foo.app.binarycookies")));
    }

    void anAppOutsideTheFoldersIsNotMoved() {
        const QString app = home->file("Desktop/Foo.app");
        QVERIFY(ut::makeBundle(app, "com.foo.app"));
        QVERIFY(kt::writeFile(lib("Caches/com.foo.app/c"), "c"));
        const kv::UninstallOutcome out =
            kv::performUninstall({"com.foo.app", "Foo", app, kv::findLeftovers("com.foo.app")});
        // The cache is passed along with the request, yet it stays: when the app itself cannot be
        // moved, its leftovers are not touched either.
        QVERIFY(!out.ok);
        QVERIFY(out.message.startsWith("Could not move the app to the Trash."));
        QVERIFY(QFileInfo::exists(app));
        QVERIFY(QFileInfo::exists(lib("Caches/com.foo.app/c")));
    }

    // The checks the page makes before it asks: a bundle of another maker, directly in one of the
    // two folders, the bundle itself and not a link to one.
    void onlyABundleInItsFoldersMayGo_data() {
        QTest::addColumn<QString>("path"); // in the test home
        QTest::addColumn<QString>("bid");
        QTest::addColumn<bool>("removable");
        QTest::newRow("in the system folder") << "SysApps/Foo.app"
                                              << "com.foo.app" << true;
        QTest::newRow("in ~/Applications") << "Applications/Foo.app"
                                           << "com.foo.app" << true;
        QTest::newRow("one of the system's own") << "SysApps/Calc.app"
                                                 << "com.apple.calculator" << false;
        QTest::newRow("elsewhere") << "Desktop/Foo.app"
                                   << "com.foo.app" << false;
        QTest::newRow("in a subfolder") << "SysApps/Tools/Foo.app"
                                        << "com.foo.app" << false;
        QTest::newRow("no .app") << "SysApps/Foo"
                                 << "com.foo.app" << false;
        QTest::newRow("a link to a bundle elsewhere") << "Applications/Link.app"
                                                      << "com.foo.app" << false;
    }
    void onlyABundleInItsFoldersMayGo() {
        QFETCH(QString, path);
        QFETCH(QString, bid);
        QFETCH(bool, removable);
        QVERIFY(ut::makeBundle(home->file("Desktop/Real.app"), bid));
        QVERIFY(QDir().mkpath(user()));
        QVERIFY(QFile::link(home->file("Desktop/Real.app"), user() + "/Link.app"));
        // Building a bundle at Link.app would write through the link into Real.app, so that row
        // uses the link as it is. Real.app carries the same id, which leaves being a link as the
        // ground for refusal.
        if (!path.endsWith("Link.app")) QVERIFY(ut::makeBundle(home->file(path), bid));
        kv::AppRec app;
        app.path = home->file(path);
        app.bid = bid;
        app.name = "Foo";
        QCOMPARE(kv::mayUninstall(app), removable);
    }

    // A link in the folder that leads to an app elsewhere: that app is not asked to quit and
    // neither it nor the link goes to the Trash.
    void aLinkToABundleIsNotUninstalled() {
        const QString real = home->file("Desktop/Real.app");
        const QString link = user() + "/Real.app";
        QVERIFY(ut::makeBundle(real, "com.real.app"));
        QVERIFY(QDir().mkpath(user()));
        QVERIFY(QFile::link(real, link));
        QProcess runs;
        QVERIFY(ut::startInBundle(runs, real, "/bin/sleep", {"60"}));
        const kv::UninstallOutcome out = kv::performUninstall({"com.real.app", "Real", link, {}}, 3, 100);
        // Read before kill(). The sleep has about 60 seconds to go, so ending within these 300 ms
        // would mean that it had been asked to quit.
        const bool stillRunning = !runs.waitForFinished(300);
        runs.kill();
        runs.waitForFinished();
        QVERIFY(!out.ok);
        QVERIFY(out.message.startsWith("Could not move the app to the Trash."));
        QVERIFY(stillRunning);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(real));
    }

    // Two copies with one identifier, both running: removing one asks only that copy to quit.
    void uninstallQuitsOnlyItsOwnCopy() {
        const QString mine = home->file("Applications/Foo.app");
        const QString other = sys() + "/Foo.app";
        QVERIFY(ut::makeBundle(mine, "com.foo.app"));
        QVERIFY(ut::makeBundle(other, "com.foo.app"));
        QProcess mineRuns;
        QProcess otherRuns;
        QVERIFY(ut::startInBundle(mineRuns, mine, "/bin/sleep", {"60"}));
        QVERIFY(ut::startInBundle(otherRuns, other, "/bin/sleep", {"60"}));
        // Both copies run under one id, yet a single process is counted for this path: running
        // copies are told apart by their bundle, not by identifier.
        QCOMPARE(kv::bundleProcesses(mine).size(), 1);
        const kv::UninstallOutcome out = kv::performUninstall({"com.foo.app", "Foo", mine, {}}, 40, 100);
        // Taken before the kill below, which would make the other copy look as if the uninstall
        // had ended it.
        const bool otherAlive =
            otherRuns.state() == QProcess::Running && kv::bundleProcesses(other).size() == 1;
        otherRuns.kill();
        otherRuns.waitForFinished();
        QVERIFY(out.ok);
        QVERIFY(mineRuns.waitForFinished(5000));
        QCOMPARE(mineRuns.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        QVERIFY(otherAlive);
        QVERIFY(!QFileInfo::exists(mine));
        QVERIFY(QFileInfo::exists(other));
    }

    // A copy that ignores the quit request keeps everything where it is.
    void anAppThatKeepsRunningIsNotRemoved() {
        const QString app = sys() + "/Stay.app";
        QVERIFY(ut::makeBundle(app, "com.stay.app"));
        QVERIFY(kt::writeFile(lib("Caches/com.stay.app/c"), "c"));
        QProcess stays;
        // The empty trap makes the shell ignore SIGTERM and the loop keeps it running. The kill()
        // further down still ends it, since SIGKILL cannot be ignored.
        QVERIFY(
            ut::startInBundle(stays, app, "/bin/sh", {"-c", "trap '' TERM; while :; do sleep 0.1; done"}));
        QTest::qWait(200); // the trap is set
        // The cache is passed along too, so its survival shows that waiting for the app comes
        // before anything is moved.
        const kv::UninstallOutcome out =
            kv::performUninstall({"com.stay.app", "Stay", app, kv::findLeftovers("com.stay.app")}, 3, 100);
        stays.kill();
        stays.waitForFinished();
        QVERIFY(!out.ok);
        QCOMPARE(out.message,
                 QStringLiteral("\"Stay\" is still running, so nothing was removed. Quit it and try again."));
        QVERIFY(QFileInfo::exists(app));
        QVERIFY(QFileInfo::exists(lib("Caches/com.stay.app/c")));
    }

    void confirmationTexts() {
        QCOMPARE(kv::uninstallConfirmTitle("Foo"), QStringLiteral("Delete \"Foo\"?"));
        // With no kind given, the text is the one for an app that goes to the Trash itself. A
        // count of 0 is still spelled out instead of changing the sentence.
        QCOMPARE(
            kv::uninstallConfirmBody(0, 3 * 1024 * 1024),
            QStringLiteral("The app and 0 selected items go to the Trash (about 3MB).\nYou can undo from the "
                           "Trash. Subscriptions are not cancelled."));
        kt::useLanguage("ko");
        QCOMPARE(kv::uninstallConfirmTitle("Foo"), QStringLiteral("「Foo」을 삭제할까요?"));
        QCOMPARE(kv::uninstallConfirmBody(2, 1024),
                 QStringLiteral(
                     "앱과 선택한 파일 2개를 휴지통으로 옮깁니다(약 1KB).\n휴지통에서 되돌릴 수 있습니다. "
                     "구독은 해지되지 않습니다."));
    }
};

} // namespace

KELVRIN_TEST(UninstallTest)
#include "tst_uninstall.moc"
