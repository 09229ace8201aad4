// The desktop's own places: installed apps from desktop entries, user-dirs.dirs, the Trash under
// $XDG_DATA_HOME and the owners of processes.
#include "desktopfixture.h"
#include "platform/apps.h"
#include "platform/procfs.h"
#include "platform/systemprograms.h"
#include "platform/trash.h"
#include "platform/userdirs.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Traces executables, folders and systemd units to installed apps through the lookups of
// kv::platform. The tests add programs and entries below the fixture's root(), while the paths
// looked up are mostly written as on a real system, without it. In the tables an empty expected
// name means that no app may be found.
class DesktopAppsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::DesktopFixture> desktop_;

private slots:
    // Called before each data row as well, so a row that writes an entry starts from a newly built
    // fixture and not from the one the row before has changed.
    void init() { desktop_ = std::make_unique<kt::DesktopFixture>(); }
    // Called after a failed row too, so the fixture does not outlive it.
    void cleanup() { desktop_.reset(); }

    void appOfAnExecutable_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("name"); // empty: no app
        QTest::addColumn<QString>("folder");
        QTest::newRow("the program a /usr/bin link leads to") << "/usr/lib/firefox/firefox"
                                                              << "Firefox"
                                                              << "/usr/lib/firefox";
        // Both ends of the link must give one app and one folder. The folder is that of the link's
        // target, because /usr/bin is shared by many programs.
        QTest::newRow("the link itself") << "/usr/bin/firefox"
                                         << "Firefox"
                                         << "/usr/lib/firefox";
        // Found by its place: a helper counts for the app whose folder it lies in.
        QTest::newRow("a helper in the app's folder") << "/opt/google/chrome/chrome_crashpad_handler"
                                                      << "Google Chrome"
                                                      << "/opt/google/chrome";
        // The folder stops above bin/, so that the main program, which lies beside bin/, belongs
        // to it too.
        QTest::newRow("Exec found on PATH, folder above bin/") << "/usr/share/code/code"
                                                               << "Visual Studio Code"
                                                               << "/usr/share/code";
        // The folder leaves out the revision, 80 here, so it stays the same when an update brings
        // another one.
        QTest::newRow("a Snap app's program") << "/snap/spotify/80/usr/share/spotify/spotify"
                                              << "Spotify"
                                              << "/snap/spotify";
        // Scripts of many apps run under python3, so the interpreter must not be credited to one
        // of them.
        QTest::newRow("an interpreter is no app") << "/usr/bin/python3"
                                                  << ""
                                                  << "";
        QTest::newRow("an entry without display is no app") << "/usr/bin/gnome-shell"
                                                            << ""
                                                            << "";
        // Only a folder of its own lets an app claim the programs beside it. An app whose program
        // lies directly in /usr/bin gets that program's path as its folder, as the Xfce Terminal
        // row expects.
        QTest::newRow("a shared folder is no app's folder") << "/usr/bin/ls"
                                                            << ""
                                                            << "";
        // Flatpak shows every app its own files under /app, so this path alone does not tell which
        // app is meant.
        QTest::newRow("a program of a sandbox no app ships") << "/app/bin/other"
                                                             << ""
                                                             << "";
        // Read first, the entries that run the program with arguments do not name it.
        QTest::newRow("the entry that runs it bare, not its settings dialog") << "/usr/bin/xfce4-terminal"
                                                                              << "Xfce Terminal"
                                                                              << "/usr/bin/xfce4-terminal";
        // Several entries may start the same program with different arguments. The app takes the
        // name of the one that starts it plainly.
        QTest::newRow("the family's plain entry, not one of its modes")
            << "/usr/lib/libreoffice/program/soffice"
            << "LibreOffice"
            << "/usr/lib/libreoffice/program";
        // No name is better here than a panel that carries the name of its settings dialog.
        QTest::newRow("a settings dialog names no program") << "/usr/bin/xfce4-panel"
                                                            << ""
                                                            << "";
        // The entry starts a script, but the process that runs is a program elsewhere. This row
        // and the two after it expect the same name and folder for program, script and helper, or
        // one app would show up as several.
        QTest::newRow("the program a launcher script starts from /usr/lib") << "/usr/lib/chromium/chromium"
                                                                            << "Chromium"
                                                                            << "/usr/lib/chromium";
        QTest::newRow("the launcher script") << "/usr/bin/chromium"
                                             << "Chromium"
                                             << "/usr/lib/chromium";
        QTest::newRow("a helper beside that program") << "/usr/lib/chromium/chrome_crashpad_handler"
                                                      << "Chromium"
                                                      << "/usr/lib/chromium";
        // Nothing in the path ties the server to the entry, and the likeness of the names is not
        // enough. Its unit does better: appOfAUnit_data() reaches Terminal from
        // org.gnome.Terminal.
        QTest::newRow("a server the entry's client starts") << "/usr/libexec/gnome-terminal-server"
                                                            << ""
                                                            << "";
    }
    void appOfAnExecutable() {
        QFETCH(QString, exe);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        // No app is turned into empty strings, so one comparison serves both kinds of rows.
        const auto app = kv::platform::appForExecutable(exe);
        QCOMPARE(app ? app->name : QString(), name);
        QCOMPARE(app ? app->folder : QString(), folder);
    }

    // The units the desktop starts apps in, as systemd names them.
    void appOfAUnit_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("name"); // empty: no app
        // systemd's convention for desktop apps is app, an optional launcher, the id and a number,
        // joined by dashes. Here gnome is the launcher, org.gnome.Terminal the id and 4242 the
        // pid.
        QTest::newRow("GNOME's scope, launcher and pid around the id")
            << "app-gnome-org.gnome.Terminal-4242.scope"
            << "Terminal";
        // A slice carries neither launcher nor number, so all between "app-" and ".slice" is the
        // id.
        QTest::newRow("the slice of an app's services") << "app-org.gnome.Terminal.slice"
                                                        << "Terminal";
        // Bare dashes separate the parts, so systemd writes a dash within a part as \x2d. Undone,
        // this gives xfce4-terminal; what follows the @ is the instance and not part of the id.
        QTest::newRow("a service with an escaped dash in the id") << "app-xfce4\\x2dterminal@3f2a.service"
                                                                  << "Xfce Terminal";
        // With unescaped dashes the name does not show where the launcher ends. The first xfce4
        // must be taken as the launcher, which leaves xfce4-terminal as the id.
        QTest::newRow("a launcher that does not escape the id") << "app-xfce4-xfce4-terminal-77.scope"
                                                                << "Xfce Terminal";
        // A single part before the number is the id and must not be taken for a launcher.
        QTest::newRow("without a launcher") << "app-firefox-12.scope"
                                            << "Firefox";
        // The name comes from the app's entry, so it need not resemble the id.
        QTest::newRow("a Flatpak app") << "app-flatpak-org.gimp.GIMP-901.scope"
                                       << "GNU Image Manipulation Program";
        QTest::newRow("an id no entry has") << "app-gnome-org.example.Gone-5.scope"
                                            << "";
        // Agrees with the gnome-shell row of appOfAnExecutable_data(): an entry kept from display
        // names no app by either way.
        QTest::newRow("an entry kept from display") << "app-gnome-org.gnome.Shell-5.scope"
                                                    << "";
        // The slice above the units of all apps, so it cannot stand for one of them.
        QTest::newRow("the apps' parent slice") << "app.slice"
                                                << "";
        QTest::newRow("a login session") << "session-2.scope"
                                         << "";
        // Prefix and id would do; the suffix alone rules it out.
        QTest::newRow("not a scope, service or slice") << "app-firefox.mount"
                                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void appOfAUnit() {
        QFETCH(QString, unit);
        QFETCH(QString, name);
        const auto app = kv::platform::appForUnit(unit);
        QCOMPARE(app ? app->name : QString(), name);
    }

    // Below the user's own slice a process may name its cgroups as it likes: a unit name is only
    // ever looked up among the installed entries, whatever it holds, and at once.
    void hostileUnitNames_data() {
        QTest::addColumn<QString>("unit");
        // The 120 dashes give as many places where a launcher could end. Trying them must not take
        // time that grows out of hand, which the limit of one second checks.
        QTest::newRow("many dashes") << "app-" + QString("a-").repeated(120) + "1.scope";
        // The escape lacks its second hex digit. As firefox is an installed app, a reader that
        // just dropped the broken rest would wrongly find it.
        QTest::newRow("a cut escape") << "app-firefox\\x2.scope";
        QTest::newRow("an escape of no hex digits") << "app-\\xzzfirefox-1.scope";
        // Undone, the escapes give ../../etc and a nul, so the id must be compared with known ids
        // and not be used as a path.
        QTest::newRow("escaped slash and nul") << "app-..\\x2f..\\x2fetc\\x00-1.scope";
        // fromUtf8() puts replacement characters for bytes that are not UTF-8, and in that form
        // the name reaches the lookup.
        QTest::newRow("bad bytes") << QString::fromUtf8("app-\xff\xfe\x80-1.scope");
        // With nothing between prefix and suffix the id is empty, and an empty id must match no
        // entry.
        QTest::newRow("only the frame") << "app-.scope";
        QTest::newRow("an at sign alone") << "app-@.service";
    }
    void hostileUnitNames() {
        QFETCH(QString, unit);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!kv::platform::appForUnit(unit));
        QVERIFY(timer.elapsed() < 1000);
    }

    // The path is the one seen within the sandbox, and the app that ships this program has to be
    // found from it. From that app the test goes on to its icon, and from its folder back to the
    // app.
    void flatpakAppsAreFoundFromTheirSandboxPath() {
        const auto app = kv::platform::appForExecutable("/app/bin/gimp-2.10");
        QVERIFY(app);
        QCOMPARE(app->id, QStringLiteral("org.gimp.GIMP"));
        // Unlike the folders in appOfAnExecutable_data(), this one carries root(): it is the place
        // outside the sandbox where the app is installed.
        QCOMPARE(app->folder, desktop_->root() + "/var/lib/flatpak/app/org.gimp.GIMP");
        // Asked for 32 pixels, the lookup answers with the file from the 48x48 folder, so another
        // size than the one wanted is accepted.
        QCOMPARE(kv::platform::iconFile(*app, 32),
                 desktop_->root() +
                     "/var/lib/flatpak/exports/share/icons/hicolor/48x48/apps/org.gimp.GIMP.svg");
        const auto byFolder = kv::platform::appAtFolder(app->folder);
        QVERIFY(byFolder);
        QCOMPARE(byFolder->name, app->name);
    }

    // Installing an app changes its entries' folder: the next check reads them again, and not before.
    void entriesAreReadAgainWhenTheirFolderChanges() {
        // Has to come before the files are written: this lookup makes the entries be read, so the
        // next one can show that the earlier reading is still in use.
        QVERIFY(!kv::platform::appForExecutable("/opt/blender/blender"));
        QVERIFY(kt::writeFile(desktop_->root() + "/opt/blender/blender", "x"));
        QVERIFY(
            kt::writeFile(desktop_->root() + "/usr/share/applications/blender.desktop",
                          "[Desktop Entry]\nType=Application\nName=Blender\nExec=/opt/blender/blender %f\n"));
        // Not before the next check of the folders.
        QVERIFY(!kv::platform::appForExecutable("/opt/blender/blender"));
        // The folders are checked only from time to time, so the new app is polled for. The time
        // between two checks has to stay below these eight seconds.
        QTRY_VERIFY_WITH_TIMEOUT(kv::platform::appForExecutable("/opt/blender/blender").has_value(), 8000);
        QCOMPARE(kv::platform::appForExecutable("/opt/blender/blender")->name, QStringLiteral("Blender"));
    }

    // The values as the entry format has them: escapes undone, the first of two equal keys, the
    // keys of the [Desktop Entry] group only, quoted words kept whole.
    void entryValues_data() {
        QTest::addColumn<QByteArray>("entry"); // after "[Desktop Entry]\nType=Application\n"
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("name"); // empty: no app
        // The entry format writes a blank as \s. The literal doubles the backslash, so the file
        // holds My\sEditor.
        QTest::newRow("an escaped blank")
            << QByteArray("Name=My\\sEditor\nExec=/opt/editor/editor %f\n") << "/opt/editor/editor"
            << "My Editor";
        QTest::newRow("the first of two names")
            << QByteArray("Name=First\nExec=/opt/editor/editor\nName=Second\n") << "/opt/editor/editor"
            << "First";
        // The main group has no Name. Taking the one of the action would call the app "New", after
        // one of its commands.
        QTest::newRow("a name only in an action")
            << QByteArray("Exec=/opt/editor/editor\n[Desktop Action new]\nName=New\n") << "/opt/editor/editor"
            << "";
        // env and its assignment A=1 are stepped over to reach the program, the quotes keep its
        // path in one piece, and %U is left out of it.
        QTest::newRow("a quoted program with a blank")
            << QByteArray("Name=Spaced\nExec=env A=1 \"/opt/my editor/editor\" %U\n")
            << "/opt/my editor/editor"
            << "Spaced";
    }
    void entryValues() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, exe);
        QFETCH(QString, name);
        // The program exists in each row, so a missing name comes from the entry's values and not
        // from a missing file.
        QVERIFY(kt::writeFile(desktop_->root() + exe, "x"));
        QVERIFY(kt::writeFile(desktop_->root() + "/usr/share/applications/editor.desktop",
                              "[Desktop Entry]\nType=Application\n" + entry));
        // The first lookup of this row comes after both files are written, since an earlier one
        // could leave the new entry unseen until the next check of the folders.
        const auto app = kv::platform::appForExecutable(exe);
        QCOMPARE(app ? app->name : QString(), name);
    }

    // An entry that is a FIFO, a link to /dev/zero, a folder or far too large holds nothing up:
    // it names no app and the others are found.
    void hostileEntriesArePassedOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
        QTest::newRow("folder") << "folder";
        QTest::newRow("huge") << "huge";
    }
    void hostileEntriesArePassedOver() {
        QFETCH(QString, kind);
        // The name sorts before firefox, so a reader that goes by name meets the bad entry first.
        const QString entry = desktop_->root() + "/usr/share/applications/aaa.desktop";
        QVERIFY(kt::writeFile(desktop_->root() + "/opt/huge/huge", "x"));
        // The entry is complete in its first lines and its program exists; only the comment of 1
        // MiB behind them makes it too large. It has to be dropped whole, not read up to a limit.
        if (kind == "huge")
            QVERIFY(
                kt::writeFile(entry, "[Desktop Entry]\nType=Application\nName=Huge\nExec=/opt/huge/huge\n#" +
                                         QByteArray(1024 * 1024, 'x') + "\n"));
        else
            QVERIFY(kt::makeHostileEntry(entry, kind));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!kv::platform::appForExecutable("/opt/huge/huge"));
        // Without this check the test would also pass if the bad entry left the whole list empty.
        QCOMPARE(kv::platform::appForExecutable("/usr/bin/firefox")->name, QStringLiteral("Firefox"));
        QVERIFY(timer.elapsed() < 5000);
    }

    void interpreterNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("interpreter");
        // A version may follow the name, as in python3.11 or perl5.36, but further letters may
        // not: pythonista and nodemon only begin like interpreters.
        for (const char* n : {"python3", "python3.11", "node", "bash", "java", "sh", "perl5.36"})
            QTest::newRow(n) << n << true;
        for (const char* n : {"firefox", "code", "pythonista", "nodemon"})
            QTest::newRow(n) << n << false;
    }
    void interpreterNames() {
        QFETCH(QString, name);
        QFETCH(bool, interpreter);
        QCOMPARE(kv::platform::isInterpreterName(name), interpreter);
    }
};

// Covers the personal, downloads, cache and project folders. The tests write user-dirs.dirs below
// XDG_CONFIG_HOME, which has to be set for the run, or configFile() would give /user-dirs.dirs.
class UserDirsTest : public QObject {
    Q_OBJECT
    QString configFile() const { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs"; }

private slots:
    // The tests here share one file, and englishFallback() needs it to be absent. remove() takes
    // away a file, FIFO or link, rmdir() the folder that one row puts there; the call that does
    // not fit simply fails.
    void cleanup() {
        QFile::remove(configFile());
        QDir().rmdir(configFile());
    }

    void koreanDesktop() {
        const QString home = QDir::homePath();
        QVERIFY(kt::writeFile(configFile(), "# written by xdg-user-dirs-update\n"
                                            "XDG_DESKTOP_DIR=\"$HOME/바탕화면\"\n"
                                            "XDG_DOWNLOAD_DIR=\"$HOME/다운로드\"\n"
                                            "XDG_TEMPLATES_DIR=\"$HOME/템플릿\"\n"
                                            "XDG_PUBLICSHARE_DIR=\"$HOME/공개\"\n"
                                            "XDG_DOCUMENTS_DIR=\"$HOME/문서\"\n"
                                            "XDG_MUSIC_DIR=\"$HOME/음악\"\n"
                                            "XDG_PICTURES_DIR=\"/data/사진\"\n"
                                            "XDG_VIDEOS_DIR=\"$HOME/\"\n"));
        // The result holds both the folders the file names and the English ones, such as
        // Documents, Desktop and Movies. A folder outside the home, /data/사진, is kept as well.
        const QStringList folders = kv::platform::personalFolders(home);
        for (const QString& f : {home + "/문서", home + "/바탕화면", QStringLiteral("/data/사진"),
                                 home + "/음악", home + "/Documents", home + "/Desktop", home + "/Movies"})
            QVERIFY2(folders.contains(f), qPrintable(f));
        // A folder switched off points at the home: the home is not a personal folder.
        QVERIFY(!folders.contains(home));
        // Read from the same file, but templates do not count as a personal folder.
        QVERIFY(!folders.contains(home + "/템플릿"));
        QCOMPARE(kv::platform::downloadsFolder(home), home + "/다운로드");
    }

    // A FIFO, a link to /dev/zero or a folder in place of the file holds nothing up: the
    // English names stand.
    void aHostileFileIsPassedOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("link to /dev/zero") << "link to /dev/zero";
        QTest::newRow("folder") << "folder";
    }
    void aHostileFileIsPassedOver() {
        QFETCH(QString, kind);
        QVERIFY(kt::makeHostileEntry(configFile(), kind));
        const QString home = QDir::homePath();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kv::platform::downloadsFolder(home), home + "/Downloads");
        QVERIFY(timer.elapsed() < 5000);
    }

    // Starts without the file, so it relies on cleanup() after the test before. The same function
    // is asked before and after the file is written, which shows that the fallback answer is not
    // held on to.
    void englishFallback() {
        const QString home = QDir::homePath();
        QCOMPARE(kv::platform::downloadsFolder(home), home + "/Downloads");
        QVERIFY(kv::platform::personalFolders(home).contains(home + "/Documents"));
        // A changed file is read again.
        QVERIFY(kt::writeFile(configFile(), "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"));
        QCOMPARE(kv::platform::downloadsFolder(home), home + "/Téléchargements");
    }

    // $XDG_CACHE_HOME names the cache folder of the user's own home, when it is absolute and not
    // the home itself; any other home keeps its .cache.
    void cacheFolder_data() {
        QTest::addColumn<QByteArray>("variable"); // empty: unset
        QTest::addColumn<bool>("ownHome");
        QTest::addColumn<QString>("folder"); // "~" for the home given
        QTest::newRow("set, own home") << QByteArray("/var/cache/me") << true << "/var/cache/me";
        // The slash is dropped, so the folder can be compared with other paths as text.
        QTest::newRow("trailing slash") << QByteArray("/var/cache/me/") << true << "/var/cache/me";
        QTest::newRow("unset") << QByteArray() << true << "~/.cache";
        QTest::newRow("relative") << QByteArray("cache") << true << "~/.cache";
        // Taken at its word, this value would make the whole home count as cache.
        QTest::newRow("the home itself") << QByteArray("~") << true << "~/.cache";
        // The variable belongs to the user who runs the program and says nothing about the home
        // /srv/other.
        QTest::newRow("another home") << QByteArray("/var/cache/me") << false << "~/.cache";
    }
    void cacheFolder() {
        QFETCH(QByteArray, variable);
        QFETCH(bool, ownHome);
        QFETCH(QString, folder);
        const QString home = ownHome ? QDir::homePath() : QStringLiteral("/srv/other");
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        if (variable.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", variable == "~" ? QFile::encodeName(home) : variable);
        const QString found = kv::platform::cacheFolder(home);
        // Put back before the comparison, because a failed QCOMPARE returns at once and would
        // leave the changed value to the tests that follow.
        qputenv("XDG_CACHE_HOME", saved);
        // For "~/.cache", mid(1) drops the tilde and the home is put in its place.
        QCOMPARE(found, folder.startsWith('~') ? home + folder.mid(1) : folder);
    }

    // ~/Developer and the Linux project folders that exist, each folder once.
    void developerFolders() {
        QTemporaryDir dir;
        const QString home = dir.path();
        // Projects and projects are two folders where case counts, and both are expected in the
        // result.
        for (const char* name : {"repos", "src", "Developer", "Projects", "projects"})
            QVERIFY(QDir().mkpath(home + "/" + name));
        // The expected list has this folder once, under its own name src and not as code.
        QVERIFY(QFile::link(home + "/src", home + "/code"));           // the same folder again
        QVERIFY(kt::writeFile(home + "/dev", "a file, not a folder")); // not a folder
        QVERIFY(QFile::link(home + "/gone", home + "/git"));           // leads nowhere
        // The order is checked too. It is not the order in which the folders were made: Developer
        // comes first and repos last.
        QCOMPARE(kv::platform::developerFolders(home),
                 (QStringList{home + "/Developer", home + "/src", home + "/projects", home + "/Projects",
                              home + "/repos"}));
    }

    void parsing_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("path"); // empty: ignored
        // $HOME stands for the home handed to parseUserDirs(), /h here, and not for the variable
        // of the running process.
        QTest::newRow("home relative") << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"") << "/h/Docs";
        QTest::newRow("absolute") << QByteArray("XDG_DOCUMENTS_DIR=\"/srv/docs/\"") << "/srv/docs";
        // The file holds a\"b between the quotes. The backslash keeps the inner quote from ending
        // the value and is itself dropped.
        QTest::newRow("escaped quote") << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"") << "/h/a\"b";
        // A value counts only when it is quoted and either absolute or below $HOME, which this row
        // and the next each miss in one point.
        QTest::newRow("relative is not allowed") << QByteArray("XDG_DOCUMENTS_DIR=\"Docs\"") << "";
        QTest::newRow("unquoted") << QByteArray("XDG_DOCUMENTS_DIR=$HOME/Docs") << "";
    }
    void parsing() {
        QFETCH(QByteArray, line);
        QFETCH(QString, path);
        // value() gives an empty string for a key that is not there, so an ignored line matches
        // the empty path of its row.
        QCOMPARE(kv::platform::parseUserDirs(line, "/h").value("XDG_DOCUMENTS_DIR"), path);
    }
};

// Where the Trash lies depends on XDG_DATA_HOME and on the trash home, both settings of the whole
// process. The tests change them, so init() saves and cleanup() restores both, after a failed test
// as well.
class XdgTrashTest : public QObject {
    Q_OBJECT
    QByteArray oldData_;
    QString oldHome_;

private slots:
    void init() {
        oldData_ = qgetenv("XDG_DATA_HOME");
        oldHome_ = kv::platform::trashHome();
    }
    void cleanup() {
        qputenv("XDG_DATA_HOME", oldData_);
        kv::platform::setTrashHome(oldHome_);
    }

    // The user's own home honours $XDG_DATA_HOME, as trash-cli and the file managers do.
    void theHomeTrashLiesUnderXdgDataHome() {
        QTemporaryDir data(QDir::tempPath() + "/kelvrin-data-XXXXXX");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        // The variable counts only for the user's own home, so the trash home is set to just that;
        // the next test gives another one.
        kv::platform::setTrashHome(QDir::homePath());
        QCOMPARE(kv::platform::homeTrashDir(), data.path() + "/Trash");
        // value(0) gives a default entry for an empty list, so the comparison fails instead of
        // reading past the end. It also expects the home's Trash to come first.
        QCOMPARE(kv::platform::trashFolders().value(0).path, data.path() + "/Trash");
        const QString item = QDir::homePath() + "/xdg-trash-item.txt";
        QVERIFY(kt::writeFile(item, "x"));
        const auto r = kv::platform::moveToTrash(item);
        QVERIFY2(r.ok(), qPrintable(r.reason));
        // The Trash is new, so no other item has the name and it is kept as it was. The Trash
        // specification puts the items themselves under files/.
        QCOMPARE(r.trashedPath, data.path() + "/Trash/files/xdg-trash-item.txt");

        // The checks above need no outside tool, so the skip comes after them and leaves out only
        // the comparison with trash-list.
        if (!kt::haveTrashList()) QSKIP("trash-list (trash-cli) is not installed");
        QCOMPARE(kt::trashListed(QDir::homePath(), {}, data.path()), QStringList{item});
    }

    // A home given for another purpose keeps its own data folder.
    void anotherHomeKeepsItsOwnDataFolder() {
        // Neither this folder nor the home below has to exist: only the path that is worked out is
        // compared, and nothing is moved.
        qputenv("XDG_DATA_HOME", "/nonexistent/data");
        kv::platform::setTrashHome("/some/where");
        QCOMPARE(kv::platform::homeTrashDir(), QStringLiteral("/some/where/.local/share/Trash"));
    }
};

// Lists two processes, 10 and 11, from a fixture /proc to see whose they are, then checks how
// owner and name decide what counts as a system program.
class ProcessOwnerTest : public QObject {
    Q_OBJECT
private slots:
    void ownersComeFromTheProcessFiles() {
        QTemporaryDir proc(QDir::tempPath() + "/kelvrin-proc-XXXXXX");
        const QString old = kv::platform::procRoot();
        QVERIFY(kt::writeFile(proc.path() + "/uptime", "100.0 100.0\n"));
        for (const char* pid : {"10", "11"}) {
            // In the order of proc(5), user and system time are 1 tick each, the process has 1
            // thread and started at tick 10, and its size is 1000 bytes with 10 pages resident.
            QVERIFY(kt::writeFile(proc.path() + "/" + pid + "/stat",
                                  QByteArray(pid) +
                                      " (x) S 1 1 0 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 10 1000 10 0\n"));
            // The length is given so that the nul which ends an argument in cmdline is written
            // too: /opt/x has six characters and the nul is the seventh.
            QVERIFY(kt::writeFile(proc.path() + "/" + pid + "/cmdline", QByteArray("/opt/x\0", 7)));
        }
        // Only root may give a file to another user. In any other run both processes belong to the
        // current user, and the uid expected for the second follows this flag.
        const bool root = ::getuid() == 0;
        if (root) QCOMPARE(::chown(QFile::encodeName(proc.path() + "/11/stat").constData(), 65534, 65534), 0);
        kv::platform::setProcRoot(proc.path());
        const QList<kv::platform::ProcEntry> list = kv::platform::listProcesses(false);
        // Put back before the checks, as a failed one returns at once and would leave the readers
        // on a folder about to be removed.
        kv::platform::setProcRoot(old);
        QCOMPARE(list.size(), 2);
        // The first entry is taken to be pid 10 and the second pid 11, so the list has to come in
        // the order of the pids.
        QCOMPARE(list[0].uid, kv::platform::currentUid());
        QCOMPARE(list[1].uid, root ? 65534 : kv::platform::currentUid());
        // The owner decides first: what uid 65534 runs is a system program under any name. For the
        // user's own processes the name decides, so gsd-power is one and python3 is not. The uid
        // -1, which is no user's, does not make firefox one.
        QVERIFY(kv::platform::isSystemProgram(65534, "anything"));
        QVERIFY(!kv::platform::isSystemProgram(kv::platform::currentUid(), "python3"));
        QVERIFY(kv::platform::isSystemProgram(kv::platform::currentUid(), "gsd-power"));
        QVERIFY(!kv::platform::isSystemProgram(-1, "firefox"));
    }
};

KELVRIN_TEST(DesktopAppsTest)
KELVRIN_TEST(UserDirsTest)
KELVRIN_TEST(XdgTrashTest)
KELVRIN_TEST(ProcessOwnerTest)
#include "tst_linuxdesktop.moc"
