// The pure rules of the storage scan, and the link-aware protection and process list beside them.
#include "desktopfixture.h"
#include "testmain.h"
#include "testutil.h"

#include "platform/procfs.h"
#include "storage/storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using kv::FileCand;

// Checks the decisions a storage scan makes about paths, names, sizes and times, mostly as tables
// of input and expected answer. The pure rules get the clock, home folder or process text as
// arguments, so their tests need no files. The later tests do: they look up browsers under a fake
// system root, list processes from a fake proc folder, and judge protection by where links lead.
// The proc root is shared state that has to be put back after use.
class StorageRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The key joins project, extension and a reduced name with bars, so that builds of one app get
    // the same key. From "Shop-1.2 (7).dmg" the extension is split off, then digits, punctuation
    // and spaces go and the rest is lowercased, which leaves shop; "Shop_1.3.dmg" ends up the
    // same.
    void duplicateKey_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("digits and punctuation") << "Shop"
                                                << "Shop-1.2 (7).dmg"
                                                << "Shop|dmg|shop";
        QTest::newRow("same app, other build") << "Shop"
                                               << "Shop_1.3.dmg"
                                               << "Shop|dmg|shop";
        // Nothing is left of a name made of digits, so files such as 123.dmg and 456.dmg in one
        // project share a key.
        QTest::newRow("all digits") << "App"
                                    << "123.dmg"
                                    << "App|dmg|";
        QTest::newRow("no extension") << "Shop"
                                      << "notes"
                                      << "Shop||notes";
        QTest::newRow("extension lowercased, project kept") << "MyApp"
                                                            << "Beta-2.APK"
                                                            << "MyApp|apk|beta";
    }
    void duplicateKey() {
        QFETCH(QString, project);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(kv::duplicateKey(project, name), key);
    }

    // In a group the newest files, as many as keep says, are held back; of the others, those more
    // than a day old are returned. With ages of 5, 3 and 2 days and keep 2, the files of 2 and 3
    // days stay and index 0 comes back.
    void olderVersionCandidates_data() {
        QTest::addColumn<qint64>("keep");
        QTest::addColumn<QList<double>>("ageSeconds"); // of one group, in input order
        QTest::addColumn<QStringList>("expected");
        const double d = 86400;
        QTest::newRow("keep 2 of 3") << qint64(2) << QList<double>{5 * d, 3 * d, 2 * d} << QStringList{"0"};
        QTest::newRow("keep 0") << qint64(0) << QList<double>{5 * d, 3 * d, 2 * d}
                                << QStringList{"0", "1", "2"};
        QTest::newRow("keep 5") << qint64(5) << QList<double>{5 * d, 3 * d, 2 * d} << QStringList{};
        QTest::newRow("negative keep holds nothing back")
            << qint64(-1) << QList<double>{5 * d, 3 * d} << QStringList{"0", "1"};
        // The age limit is strict: at 86400 seconds the second file stays, at 86401 it is
        // returned. The half-day file is the one that keep 1 holds back.
        QTest::newRow("exactly one day is too new") << qint64(1) << QList<double>{d / 2, d} << QStringList{};
        QTest::newRow("one second more") << qint64(1) << QList<double>{d / 2, d + 1} << QStringList{"1"};
        // Equal times: the one that came first counts as the newer.
        QTest::newRow("equal times") << qint64(1) << QList<double>{4 * d, 4 * d} << QStringList{"1"};
    }
    void olderVersionCandidates() {
        QFETCH(qint64, keep);
        QFETCH(QList<double>, ageSeconds);
        QFETCH(QStringList, expected);
        // A fixed clock makes the edge rows repeatable, and whole numbers of this size are exact
        // in a double, so one second more or less is not lost to rounding.
        const double now = 1e9;
        QList<FileCand> cands;
        for (qsizetype i = 0; i < ageSeconds.size(); ++i)
            cands.append(
                FileCand{QString::number(i), "g", now - ageSeconds[i], static_cast<double>(100 + i)});
        QStringList got;
        for (const FileCand& c : kv::olderVersionCandidates(cands, keep, now))
            got.append(c.path);
        // Order is the business of olderVersionCandidatesLargestFirst; here just the choice of
        // files counts.
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
    }
    // keep applies per group, while size orders the result across groups. a2 stays as the newest
    // of a although it is the largest of all, and b2 stays as the newest of b although its 100000
    // seconds are more than a day. That leaves b1 with size 20, then a1 with 10.
    void olderVersionCandidatesLargestFirst() {
        const double now = 1e9;
        const QList<FileCand> cands = {{"a1", "a", now - 9e5, 10},
                                       {"a2", "a", now - 8e5, 30},
                                       {"b1", "b", now - 9e5, 20},
                                       {"b2", "b", now - 1e5, 5}};
        QStringList got;
        for (const FileCand& c : kv::olderVersionCandidates(cands, 1, now))
            got.append(c.path);
        QCOMPARE(got, (QStringList{"b1", "a1"}));
    }

    // Personal folders protect themselves and what lies below, compared by whole path parts, so
    // DocumentsOld is free. Home and root are matched exactly: the cache row lies below both and
    // is not protected. A part named .git protects wherever it stands, but .gitignore is another
    // name. Case matters too, as the last row shows.
    void isProtectedPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("protectedPath");
        QTest::newRow("Documents") << "/h/Documents" << true;
        QTest::newRow("below Documents") << "/h/Documents/a/b" << true;
        QTest::newRow("DocumentsOld") << "/h/DocumentsOld" << false;
        QTest::newRow("Desktop") << "/h/Desktop/x" << true;
        QTest::newRow("Pictures") << "/h/Pictures" << true;
        QTest::newRow("Movies") << "/h/Movies/m" << true;
        QTest::newRow("Music") << "/h/Music/m" << true;
        QTest::newRow("home") << "/h" << true;
        QTest::newRow("root") << "/" << true;
        QTest::newRow("tmp") << "/tmp" << true;
        QTest::newRow("private tmp") << "/private/tmp" << true;
        QTest::newRow("private") << "/private" << false;
        QTest::newRow("below private tmp") << "/private/tmp/x" << false;
        QTest::newRow("git folder part") << "/h/Developer/p/.git/objects" << true;
        QTest::newRow("git folder") << "/h/Developer/p/.git" << true;
        QTest::newRow("gitignore") << "/h/Developer/p/.gitignore" << false;
        QTest::newRow("cache") << "/h/Library/Caches/pip" << false;
        QTest::newRow("case") << "/h/documents" << false;
    }
    void isProtectedPath() {
        QFETCH(QString, path);
        QFETCH(bool, protectedPath);
        QCOMPARE(kv::isProtectedPath(path, QStringLiteral("/h")), protectedPath);
    }

    // One of the folders above the item must have a listed name, spelled exactly; the item's own
    // name does not count. So p/build is outside, while p/build/x/app.dmg is inside although build
    // is not its direct parent.
    void isInsideBuildOutputDir_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        QTest::newRow("build above") << "/h/Developer/p/build/x/app.dmg" << true;
        QTest::newRow("folder named build itself") << "/h/Developer/p/build" << false;
        QTest::newRow("Build in capitals") << "/h/Developer/p/Build/app.dmg" << false;
        QTest::newRow("dist") << "/dist/app.apk" << true;
        QTest::newRow("release") << "/h/release/a" << true;
        QTest::newRow("out") << "/h/out/a" << true;
        QTest::newRow("_upload") << "/h/_upload/a" << true;
        QTest::newRow("Korean upload") << "/h/업로드/a" << true;
        QTest::newRow("_deliver") << "/h/_deliver/a" << true;
        QTest::newRow("one part") << "/build" << false;
        QTest::newRow("other") << "/h/Developer/p/app.dmg" << false;
    }
    void isInsideBuildOutputDir() {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(kv::isInsideBuildOutputDir(path), inside);
    }

    void isDevCacheName() {
        QVERIFY(kv::isDevCacheName("com.apple.dt.Xcode"));
        QVERIFY(kv::isDevCacheName("go-build"));
        QVERIFY(!kv::isDevCacheName("homebrew"));
        QVERIFY(!kv::isDevCacheName("Google"));
        QVERIFY(kv::isDevCacheName("yarn")); // Linux spells it so
        QVERIFY(!kv::isDevCacheName("huggingface"));
        // The Mac's five browsers in their order, then Chromium, which only Linux has here.
        QCOMPARE(kv::browserCacheTable().size(), 6);
        // Rows are read by position, so a row added before these two shifts the indexes used here.
        QCOMPARE(kv::browserCacheTable().at(3).appName, QStringLiteral("Brave Browser"));
        QCOMPARE(kv::browserCacheTable().at(5).cacheFolder, QString());
    }

    // Three conditions must hold together: an installer extension in either case, enough bytes,
    // and enough age. The two limits differ at the edge: 50 * 1024 * 1024 = 52428800 bytes is
    // already enough, but exactly 21 days is not.
    void isOldInstaller_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("bytes");
        QTest::addColumn<double>("ageDays");
        QTest::addColumn<bool>("old");
        QTest::newRow("20 days") << "setup.DMG" << 60e6 << 20.0 << false;
        QTest::newRow("22 days") << "setup.DMG" << 60e6 << 22.0 << true;
        QTest::newRow("exactly 21 days") << "a.zip" << 60e6 << 21.0 << false;
        QTest::newRow("exactly 50 MiB") << "a.iso" << 52428800.0 << 30.0 << true;
        QTest::newRow("one byte less") << "a.xip" << 52428799.0 << 30.0 << false;
        QTest::newRow("pkg") << "a.pkg" << 60e6 << 30.0 << true;
        QTest::newRow("not an installer") << "a.mov" << 60e6 << 30.0 << false;
        QTest::newRow("no extension") << "dmg" << 60e6 << 30.0 << false;
    }
    void isOldInstaller() {
        QFETCH(QString, name);
        QFETCH(double, bytes);
        QFETCH(double, ageDays);
        QFETCH(bool, old);
        const double now = 1e9;
        QCOMPARE(kv::isOldInstaller(name, bytes, now - ageDays * 86400, now), old);
    }

    // The answer is negated: true means the process list shows no program of the app. Searching
    // for the bare text Arc would also hit Arcade.app, and program names alone would miss Google
    // Chrome, whose program here is called x; the full bundle name settles both.
    void isAppNotRunning_data() {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("ps");
        QTest::addColumn<bool>("notRunning");
        QTest::newRow("arc in ps") << "Arc"
                                   << "/Applications/Arc.app/Contents/MacOS/Arc\n"
                                   << false;
        QTest::newRow("no arc") << "Arc"
                                << "/usr/bin/zsh\n/Applications/Arcade.app/x\n"
                                << true;
        QTest::newRow("bundle executable") << "Google Chrome"
                                           << "/Applications/Google Chrome.app/Contents/MacOS/x\n"
                                           << false;
    }
    void isAppNotRunning() {
        QFETCH(QString, app);
        QFETCH(QString, ps);
        QFETCH(bool, notRunning);
        QCOMPARE(kv::isAppNotRunning(app, ps), notRunning);
    }

    // A browser runs when a running program belongs to its installed app, whatever the program
    // is called; only a program no desktop entry names is known by its executable's name.
    void isBrowserRunning_data() {
        QTest::addColumn<QString>("browser"); // the title in the table
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<bool>("running");
        QTest::newRow("nothing runs") << "Chrome" << QStringList{"/usr/bin/bash"} << false;
        QTest::newRow("a helper in Chrome's folder")
            << "Chrome" << QStringList{"/opt/google/chrome/chrome_crashpad_handler"} << true;
        QTest::newRow("Firefox by its package")
            << "Firefox" << QStringList{"/usr/lib/firefox/firefox"} << true;
        // Flatpak shows an app's files at /app, so the program installed below
        // org.chromium.Chromium/current/active/files runs as /app/chromium/chrome. Its file name
        // alone would point to the wrong browser, so the app it belongs to has to be asked first.
        QTest::newRow("Flatpak Chromium's chrome is not Chrome")
            << "Chrome" << QStringList{"/app/chromium/chrome"} << false;
        QTest::newRow("Flatpak Chromium by its app id")
            << "Chromium" << QStringList{"/app/chromium/chrome"} << true;
        QTest::newRow("Brave by its entry's id")
            << "Brave" << QStringList{"/opt/brave.com/brave/launcher"} << true;
        QTest::newRow("a Mac bundle path is no running browser here")
            << "Chrome" << QStringList{"/Applications/Google Chrome.app/Contents/MacOS/helper"} << false;
        // From here on the file name decides, and it has to be a known name as a whole:
        // firefox-bin counts, but firefox-wrapper-tool does not.
        QTest::newRow("no entry: edge by its name")
            << "Microsoft Edge" << QStringList{"/opt/microsoft/msedge/msedge"} << true;
        // The test does install an entry for Brave, but that one points to /opt/brave.com/brave,
        // so a program in /opt/other is left to its name.
        QTest::newRow("no entry: brave by its name") << "Brave" << QStringList{"/opt/other/brave"} << true;
        QTest::newRow("no entry: flatpak firefox by its name")
            << "Firefox" << QStringList{"/app/lib/firefox/firefox-bin"} << true;
        QTest::newRow("no entry: chromium is not chrome")
            << "Chrome" << QStringList{"/usr/lib/chromium/chromium"} << false;
        QTest::newRow("no entry: a name that only starts like firefox")
            << "Firefox" << QStringList{"/usr/bin/firefox-wrapper-tool"} << false;
    }
    void isBrowserRunning() {
        QFETCH(QString, browser);
        QFETCH(QStringList, executables);
        QFETCH(bool, running);
        // Comes before the files below because they are written under its root. The table rows
        // give the same paths without that root, as a running system would show them.
        kt::DesktopFixture desktop;
        // Flatpak's Chromium (its program is chrome) and Brave, whose entry's name is not the Mac's.
        QVERIFY(kt::writeFile(
            desktop.root() +
                "/var/lib/flatpak/app/org.chromium.Chromium/current/active/files/chromium/chrome",
            "x"));
        QVERIFY(kt::writeFile(desktop.root() +
                                  "/var/lib/flatpak/exports/share/applications/org.chromium.Chromium.desktop",
                              "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/usr/bin/flatpak run "
                              "org.chromium.Chromium\nX-Flatpak=org.chromium.Chromium\n"));
        QVERIFY(kt::writeFile(desktop.root() + "/opt/brave.com/brave/launcher", "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(desktop.root() + "/opt/brave.com/brave/launcher",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The entry's name is Brave Web Browser but the table's appName is Brave Browser, so
        // comparing names would fail; the file name brave-browser is the id that ties them
        // together.
        QVERIFY(kt::writeFile(desktop.root() + "/usr/share/applications/brave-browser.desktop",
                              "[Desktop Entry]\nType=Application\nName=Brave Web Browser\n"
                              "Exec=/opt/brave.com/brave/launcher %U\n"));
        const QList<kv::BrowserCache>& table = kv::browserCacheTable();
        const auto row = std::find_if(table.cbegin(), table.cend(),
                                      [&](const kv::BrowserCache& b) { return b.title == browser; });
        // A title missing from the table leaves row at the end, which must not be read below.
        QVERIFY(row != table.cend());
        QCOMPARE(kv::isBrowserRunning(*row, executables), running);
    }

    // Arguments in cmdline end in zero bytes, so its content is written with an explicit length;
    // without one, QByteArray would stop after the path. The path has 26 characters and --type=gpu
    // has 10; with a zero after each that is 38, and the literal's own closing zero makes 39.
    void runningExecutablesFromProcRoot() {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        QVERIFY(QDir().mkpath(proc.filePath("1")));
        // Linux adds " (deleted)" to this link when the file of a running program was removed or
        // replaced, as an update does. The suffix has to be cut off to get the program's path
        // back.
        QVERIFY(QFile::link("/usr/lib/firefox-esr/firefox-esr (deleted)", proc.filePath("1/exe")));
        // Unreadable exe: the first argument stands in.
        QVERIFY(kt::writeFile(proc.filePath("22/cmdline"),
                              QByteArray("/opt/brave.com/brave/brave\0--type=gpu\0", 39)));
        // A proc folder holds more than processes. Neither self nor meminfo is a process number,
        // so they must add nothing to the list.
        QVERIFY(QDir().mkpath(proc.filePath("self")));
        QVERIFY(kt::writeFile(proc.filePath("meminfo"), "x"));
        // No check stands between changing the root and restoring it: a failing one would return
        // at once and leave later code reading the fake folder.
        const QString saved = kv::platform::procRoot();
        kv::platform::setProcRoot(proc.path());
        QStringList exes = kv::runningExecutables();
        kv::platform::setProcRoot(saved);
        exes.sort();
        QCOMPARE(exes, (QStringList{"/opt/brave.com/brave/brave", "/usr/lib/firefox-esr/firefox-esr"}));
    }

    // Protection follows links: what lies in a personal folder stays protected however it is reached.
    void protectedTargetFollowsLinks() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString home = dir.path() + "/home";
        QVERIFY(QDir().mkpath(home + "/Documents/proj/node_modules"));
        // Also creates Developer, which has to exist before the next two links are placed in it.
        QVERIFY(QDir().mkpath(home + "/Developer/real/node_modules"));
        QVERIFY(QFile::link(home + "/Documents/proj", home + "/Developer/proj"));
        QVERIFY(QFile::link(home + "/Documents", home + "/Developer/docs"));
        QVERIFY(QFile::link(home, dir.path() + "/linked"));

        // Neither path names a personal folder as written. Once links are followed, Developer/proj
        // becomes Documents/proj and Developer/docs becomes Documents, and both are protected.
        QVERIFY(kv::isProtectedTarget(home + "/Developer/proj/node_modules", home));
        QVERIFY(kv::isProtectedTarget(home + "/Developer/docs", home));
        QVERIFY(!kv::isProtectedTarget(home + "/Developer/real/node_modules", home));
        // The home folder itself given through a link.
        const QString linked = dir.path() + "/linked";
        // Home has to be resolved as well as the path. The target leads to home/Documents/proj,
        // which does not lie below linked as written, so against the unresolved home it would pass
        // as unprotected.
        QVERIFY(kv::isProtectedTarget(linked + "/Developer/proj/node_modules", linked));
        QVERIFY(!kv::isProtectedTarget(linked + "/Developer/real/node_modules", linked));
        // A vanished item under a linked folder is judged by its folder.
        QCOMPARE(kv::resolvedPath(home + "/Developer/proj/gone"), home + "/Documents/proj/gone");
        QVERIFY(kv::isProtectedTarget(home + "/Developer/proj/gone", home));
        // The last part alone may be missing. Here its folder is gone too, so there is nothing to
        // resolve and the result is empty.
        QVERIFY(kv::resolvedPath(home + "/missing/deeper/x").isEmpty());
        // Given the path already resolved, the answer is the same.
        const QList<QPair<QString, QString>> cases = {
            {home + "/Developer/proj/node_modules", home},
            {home + "/Developer/docs", home},
            {home + "/Developer/real/node_modules", home},
            {linked + "/Developer/proj/node_modules", linked},
            {linked + "/Developer/real/node_modules", linked},
            {home + "/Developer/proj/gone", home},
            {home + "/Documents", home},
            {home + "/missing/deeper/x", home},
        };
        // A caller that already holds the resolved path can hand it over, and the two forms must
        // agree. That includes the last case, where the resolved path is empty.
        for (const auto& [path, homeDir] : cases)
            QCOMPARE(kv::isProtectedTarget(path, kv::resolvedPath(path), homeDir),
                     kv::isProtectedTarget(path, homeDir));
    }
};

KELVRIN_TEST(StorageRulesTest)
#include "tst_storagerules.moc"
