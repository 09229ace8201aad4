// Leftovers and the uninstall of the Linux apps: a Flatpak app's leftover is exactly its data
// folder and flatpak (a fake on PATH, recording its arguments) uninstalls the app from its own
// installation; an AppImage's leftovers are the menu entries and icons naming that very file,
// and it goes to the Trash after its app (not its runtime) was asked to quit. The Trash is read
// with trash-list.
#include "linuxapps.h"
#include "testmain.h"
#include "testutil.h"

#include "platform/trash.h"
#include "uninstaller/leftovers.h"

#include <QtTest>

namespace {

// Exercises leftover lookup and uninstall against files built in a test home, with apps described
// by hand-filled kv::AppRec values instead of a scan. The usual path runs from such a record
// through kv::findLeftoversOf() and requestFor() into kv::performUninstall(), after which the
// disk, the Trash and the fake flatpak's recorded arguments are compared. Helpers share the
// fixture's home and bin() folders, so files and the fake must be in place before the uninstall
// call. Tests that start a process keep the outcome in variables, end the process and only then
// check it, since a failing QVERIFY returns at once.
class LinuxUninstallTest : public ut::LinuxAppsTest {
    Q_OBJECT

    const QString id = QStringLiteral("org.orbit.Notes");

    QString data() const { return home->file(".var/app/org.orbit.Notes"); }
    QString deployment(bool systemWide) const {
        return (systemWide ? sysFlatpak() : userFlatpak()) + "/app/org.orbit.Notes";
    }
    // Writes the installation to disk and returns a record that agrees with it in kind, id, path
    // and systemWide. The caller gets its own copy, so a test can falsify one field, such as bid
    // or path, and leave the rest valid.
    kv::AppRec flatpakApp(bool systemWide) {
        ut::makeFlatpak(systemWide ? sysFlatpak() : userFlatpak(),
                        {id, ut::desktopEntry("Orbit Notes", "org.orbit.Notes"), {}, {}});
        kv::AppRec app;
        app.kind = kv::AppKind::flatpak;
        app.systemWide = systemWide;
        app.bid = id;
        app.name = "Orbit Notes";
        app.path = deployment(systemWide);
        return app;
    }
    // The values fill the request by position: id, name, path, leftovers, kind, systemWide. The
    // first three are all strings, so swapping two of them would still compile.
    static kv::UninstallRequest requestFor(const kv::AppRec& app, const QList<kv::LeftRec>& picked) {
        return {app.bid, app.name, app.path, picked, app.kind, app.systemWide};
    }
    // Takes the list by value, so the caller's records keep their ticks. A Flatpak data folder is
    // found unticked, so it would stay behind without this step.
    static QList<kv::LeftRec> allTicked(QList<kv::LeftRec> found) {
        for (kv::LeftRec& rec : found)
            rec.on = true;
        return found;
    }
    static QStringList paths(const QList<kv::LeftRec>& found) {
        QStringList out;
        for (const kv::LeftRec& rec : found)
            out << rec.path;
        return out;
    }

    QString menu(const QString& name) const { return home->file(".local/share/applications/" + name); }
    QString icons(const QString& rel) const { return home->file(".local/share/icons/" + rel); }

private slots:
    void flatpakLeftoverIsExactlyItsDataFolder() {
        const kv::AppRec app = flatpakApp(false);
        QVERIFY(kt::makeSizedFile(data() + "/data/notes.db", 3 * 1024 * 1024));
        QVERIFY(kt::writeFile(data() + "/config/settings.ini", "x"));
        // Folders whose names only begin alike, or name the id elsewhere, are not its own.
        for (const char* rel : {".var/app/org.orbit.Notes.Helper/x", ".var/app/org.orbit.Notesx/x",
                                ".local/share/org.orbit.Notes/x", "Library/Containers/org.orbit.Notes/x",
                                ".config/org.orbit.Notes/x"})
            QVERIFY(kt::writeFile(home->file(rel), "x"));
        const QList<kv::LeftRec> found = kv::findLeftoversOf(app);
        // One record for the folder as a whole is expected, not one each for data and config. The
        // comparison also fails if one of the five look-alike paths above is picked up.
        QCOMPARE(paths(found), QStringList{data()});
        QCOMPARE(found[0].label, QStringLiteral("App container"));
        QVERIFY(found[0].risky);
        QVERIFY(!found[0].on);
        QVERIFY(found[0].bytes >= 3 * 1024 * 1024);
        // The lookup searches, while this judges a single path. It must accept what was found and
        // refuse the neighbour whose name goes on after the id with .Helper.
        QVERIFY(kv::isLeftoverOf(data(), app.kind, app.bid, app.path));
        QVERIFY(
            !kv::isLeftoverOf(home->file(".var/app/org.orbit.Notes.Helper"), app.kind, app.bid, app.path));
    }

    // A data folder that is a link (to ~/Documents) or a forged id finds and moves nothing.
    void hostileFlatpakLeftovers_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("data folder links to Documents") << "link";
        QTest::newRow("forged id climbing out") << "../../Documents";
        QTest::newRow("forged id with a slash") << "org.x/../../../Documents";
        QTest::newRow("id of one element") << "Documents";
    }
    void hostileFlatpakLeftovers() {
        QFETCH(QString, kind);
        QVERIFY(ut::makeFakeFlatpak(bin()));
        QVERIFY(kt::writeFile(home->file("Documents/thesis.txt"), "mine"));
        kv::AppRec app = flatpakApp(false);
        // The link row keeps a valid id and makes the data folder lead to Documents; the other
        // rows forge the id and the path built from it. With ../../Documents,
        // .var/app/../../Documents steps up out of app and .var and ends at Documents in the test
        // home.
        if (kind == "link") {
            QDir().mkpath(home->file(".var/app"));
            QVERIFY(QFile::link(home->file("Documents"), data()));
        } else {
            app.bid = kind;
            app.path = userFlatpak() + "/app/" + kind;
        }
        QVERIFY(kv::findLeftoversOf(app).isEmpty());
        // Made by hand and ticked, without passing the lookup, so the uninstall itself has to
        // refuse the path and not just findLeftoversOf().
        kv::LeftRec forged;
        forged.path = kind == "link" ? data() : home->file(".var/app/" + kind);
        forged.on = true;
        QVERIFY(!kv::isLeftoverOf(forged.path, app.kind, app.bid, app.path));
        kv::performUninstall(requestFor(app, {forged}));
        QVERIFY(QFileInfo::exists(home->file("Documents/thesis.txt")));
        // The thesis still being there would not show that the link itself had stayed, so the
        // Trash has to be empty too. Without trash-list just this check is left out.
        if (kt::haveTrashList()) QCOMPARE(kt::trashListed(home->path()), QStringList());
        // The link row is exempt because its id and path are valid, so flatpak may be run for it.
        // A forged id must be refused before flatpak gets to see it.
        if (kind != "link") QCOMPARE(ut::fakeFlatpakArgs(bin()), QStringList{"(flatpak was not run)"});
    }

    void flatpakUninstallsFromItsOwnInstallation_data() {
        QTest::addColumn<bool>("systemWide");
        QTest::addColumn<QString>("installation");
        QTest::newRow("user installation") << false << "--user";
        QTest::newRow("system installation") << true << "--system";
    }
    void flatpakUninstallsFromItsOwnInstallation() {
        QFETCH(bool, systemWide);
        QFETCH(QString, installation);
        if (!kt::haveTrashList()) QSKIP("trash-list (trash-cli) is not installed");
        QVERIFY(ut::makeFakeFlatpak(bin()));
        const kv::AppRec app = flatpakApp(systemWide);
        QVERIFY(kt::writeFile(data() + "/config/settings.ini", "x"));
        const kv::UninstallOutcome out =
            kv::performUninstall(requestFor(app, allTicked(kv::findLeftoversOf(app))));
        QVERIFY(out.ok);
        QCOMPARE(out.message,
                 QStringLiteral("\"Orbit Notes\" was uninstalled with Flatpak.\nTo get the app back, "
                                "install it again. Ticked files can be taken out of the Trash."));
        // One id can be installed both for the user and system-wide, so the call has to name the
        // installation, or flatpak could pick the other copy.
        QCOMPARE(ut::fakeFlatpakArgs(bin()),
                 (QStringList{"uninstall", "--noninteractive", installation, id}));
        // The app itself is flatpak's to remove: it is not in the Trash, its ticked data is.
        QCOMPARE(kt::trashListed(home->path()), QStringList{data()});
        // The fake only records its arguments, so the deployment could vanish here only if
        // performUninstall() removed it by itself.
        QVERIFY(QFileInfo::exists(app.path));
    }

    void flatpakFailuresTouchNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("flatpak fails")
            << "fails"
            << "Flatpak could not uninstall \"Orbit Notes\". No files were touched.\nerror: "
               "Not allowed";
        QTest::newRow("flatpak is not installed") << "absent"
                                                  << "Flatpak is not installed here, so \"Orbit Notes\" "
                                                     "cannot be uninstalled. No files were touched.";
        QTest::newRow("path outside its installation")
            << "outside"
            << "Flatpak could not uninstall \"Orbit Notes\". No files were touched.";
    }
    void flatpakFailuresTouchNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        kv::AppRec app = flatpakApp(true);
        if (kind == "fails") QVERIFY(ut::makeFakeFlatpak(bin(), 1, "error: Not allowed"));
        // The path still ends in the right id and a working fake is there, so the wrong parent
        // folder is the one reason to refuse. The expected message therefore carries no error line
        // from flatpak, unlike the fails row.
        if (kind == "outside") {
            QVERIFY(ut::makeFakeFlatpak(bin()));
            app.path = home->file("Elsewhere/app/") + id;
        }
        if (kind == "absent") onlyFixturePath();
        QVERIFY(kt::writeFile(data() + "/config/settings.ini", "x"));
        // Ticked by hand, so the folder would be gone if leftovers were moved before flatpak's
        // result is known.
        kv::LeftRec rec;
        rec.path = data();
        rec.on = true;
        const kv::UninstallOutcome out = kv::performUninstall(requestFor(app, {rec}));
        QVERIFY(!out.ok);
        QCOMPARE(out.message, message);
        QVERIFY(QFileInfo::exists(data() + "/config/settings.ini"));
        if (kind != "fails") QCOMPARE(ut::fakeFlatpakArgs(bin()), QStringList{"(flatpak was not run)"});
        if (kt::haveTrashList()) QCOMPARE(kt::trashListed(home->path()), QStringList());
    }

    // The app's process is asked to quit before flatpak runs: a copy of sleep in the deployment,
    // which the platform's app lookup places in the app.
    void aRunningFlatpakIsAskedToQuitFirst() {
        QVERIFY(ut::makeFakeFlatpak(bin()));
        const kv::AppRec app = flatpakApp(true);
        // The exported entry ties the id to the app through its X-Flatpak key and an Exec line
        // that goes through flatpak run. The replace depends on the exact text "Exec=run %U" from
        // desktopEntry(); if that text changed, the line would stay as it was without an error.
        QVERIFY(kt::writeFile(sysFlatpak() + "/exports/share/applications/" + id + ".desktop",
                              ut::desktopEntry("Orbit Notes", "x", "X-Flatpak=org.orbit.Notes\n")
                                  .replace("Exec=run %U", "Exec=/usr/bin/flatpak run org.orbit.Notes")));
        // Kept to be put back, as the variable belongs to the whole process and later tests would
        // otherwise look in this test's folders. A null value means it was unset, which is not the
        // same as empty.
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(sysFlatpak() + "/exports/share"));
        const QString exe = app.path + "/current/active/files/bin/orbit";
        QVERIFY(QFile::copy("/bin/sleep", exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess running;
        running.start(exe, {"60"});
        QVERIFY(running.waitForStarted(5000));
        const kv::UninstallRequest request = requestFor(app, {});
        const qsizetype seen = kv::appProcesses(request).ask.size();
        const kv::UninstallOutcome out = kv::performUninstall(request, 40, 100);
        // Sleep would run for 60 seconds, so ending within this wait is not its own doing. It is
        // read before kill(), which is there for cleanup, so the signal reported further down came
        // from the uninstall.
        const bool ended = running.waitForFinished(5000);
        running.kill();
        running.waitForFinished();
        if (oldDirs.isNull())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", oldDirs);
        QCOMPARE(seen, 1);
        QVERIFY(ended);
        QCOMPARE(running.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
        QVERIFY(out.ok);
        QCOMPARE(ut::fakeFlatpakArgs(bin()), (QStringList{"uninstall", "--noninteractive", "--system", id}));
    }

    // Integration tools' menu entries name the image in Exec or TryExec; their icons go with them
    // unless another entry uses the same icon.
    void appImageLeftoversNameThatVeryFile() {
        // The space in the name forces quotes in Exec, where a bare space separates arguments.
        // TryExec holds just a path, so the gearlever entry writes it there unquoted.
        const QString image = user() + "/Orbit Notes.AppImage";
        QVERIFY(kt::writeFile(image, "image"));
        const QByteArray quoted = "\"" + image.toUtf8() + "\"";
        const auto entry = [](const QByteArray& keys) {
            return "[Desktop Entry]\nType=Application\nName=Orbit\n" + keys;
        };
        // An Icon without a slash is a theme name and can stand for one file per size, here the
        // 48x48 and 256x256 copies of appimagekit_1a_orbit.png.
        QVERIFY(kt::writeFile(menu("appimagekit_1a-Orbit.desktop"),
                              entry("Exec=" + quoted + " %U\nIcon=appimagekit_1a_orbit\n")));
        // Exec may start with a wrapper, here env and a variable, so the image is not its first
        // word. The icon is given as a full path inside the icons folder.
        QVERIFY(kt::writeFile(menu("gearlever.desktop"),
                              entry("TryExec=" + image.toUtf8() + "\nExec=env GDK_BACKEND=x11 " + quoted +
                                    "\nIcon=" + icons("gearlever/orbit.svg").toUtf8() + "\n")));
        // firefox.desktop below uses shared-icon too, so this entry is a leftover while its icon
        // is not.
        QVERIFY(kt::writeFile(menu("shared.desktop"), entry("Exec=" + quoted + "\nIcon=shared-icon\n")));
        QVERIFY(kt::writeFile(
            menu("outside-icon.desktop"),
            entry("Exec=" + quoted + "\nIcon=" + home->file("Pictures/orbit.png").toUtf8() + "\n")));
        // Not this file: another image whose name begins the same, another program, a link.
        QVERIFY(
            kt::writeFile(menu("beta.desktop"), entry("Exec=\"" + image.toUtf8() + "-beta\"\nIcon=beta\n")));
        QVERIFY(kt::writeFile(menu("firefox.desktop"), entry("Exec=/usr/bin/firefox\nIcon=shared-icon\n")));
        // This entry does name the image. It is left out because what lies in the menu folder is a
        // link to a file kept elsewhere.
        QVERIFY(
            kt::writeFile(home->file("Elsewhere/linked.desktop"), entry("Exec=" + quoted + "\nIcon=x\n")));
        QVERIFY(QFile::link(home->file("Elsewhere/linked.desktop"), menu("linked.desktop")));
        for (const char* rel :
             {"hicolor/48x48/apps/appimagekit_1a_orbit.png", "hicolor/256x256/apps/appimagekit_1a_orbit.png",
              "gearlever/orbit.svg", "hicolor/48x48/apps/shared-icon.png", "hicolor/48x48/apps/beta.png"})
            QVERIFY(kt::writeFile(icons(rel), "icon"));
        QVERIFY(kt::writeFile(home->file("Pictures/orbit.png"), "mine"));
        QVERIFY(kt::writeFile(home->file("Elsewhere/icon.png"), "icon"));
        QVERIFY(QDir().mkpath(icons("hicolor/64x64/apps")));
        QVERIFY(QFile::link(home->file("Elsewhere/icon.png"),
                            icons("hicolor/64x64/apps/appimagekit_1a_orbit.png")));

        kv::AppRec app;
        app.kind = kv::AppKind::appImage;
        app.path = image;
        const QList<kv::LeftRec> found = kv::findLeftoversOf(app);
        // The marks are + for ticked, - for unticked and ! for risky, so "Menu entry+" is ticked
        // and not risky.
        QStringList labels;
        for (const kv::LeftRec& rec : found)
            labels << rec.label + (rec.on ? "+" : "-") + (rec.risky ? "!" : "");
        // Order counts: entries first, by file name, then icons in the order of the entries that
        // use them. 256x256 precedes 48x48 as text, and gearlever's icon follows because its entry
        // is the second.
        QCOMPARE(paths(found), (QStringList{menu("appimagekit_1a-Orbit.desktop"), menu("gearlever.desktop"),
                                            menu("outside-icon.desktop"), menu("shared.desktop"),
                                            icons("hicolor/256x256/apps/appimagekit_1a_orbit.png"),
                                            icons("hicolor/48x48/apps/appimagekit_1a_orbit.png"),
                                            icons("gearlever/orbit.svg")}));
        QCOMPARE(labels, (QStringList{"Menu entry+", "Menu entry+", "Menu entry+", "Menu entry+",
                                      "Menu icon+", "Menu icon+", "Menu icon+"}));
        QCOMPARE(found[0].why, QStringLiteral("The menu entry made for this AppImage. Safe to remove."));
    }

    void appImageGoesToTheTrashWithItsTickedLeftovers() {
        if (!kt::haveTrashList()) QSKIP("trash-list (trash-cli) is not installed");
        const QString image = home->file(".local/bin/orbit.AppImage");
        QVERIFY(kt::writeFile(image, "image"));
        QVERIFY(kt::writeFile(menu("orbit.desktop"), "[Desktop Entry]\nName=Orbit\nExec=" + image.toUtf8() +
                                                         "\nIcon=orbit-appimage\n"));
        QVERIFY(kt::writeFile(icons("hicolor/scalable/apps/orbit-appimage.svg"), "icon"));
        kv::AppRec app;
        app.kind = kv::AppKind::appImage;
        app.path = image;
        app.name = "Orbit";
        QList<kv::LeftRec> found = kv::findLeftoversOf(app);
        // One entry and one icon. The check also guards found[1] below, which would otherwise be
        // out of range.
        QCOMPARE(found.size(), 2);
        found[1].on = false; // the icon stays
        // Both records are passed along, so the uninstall has to read the on flag itself to leave
        // the icon in place.
        const kv::UninstallOutcome out = kv::performUninstall(requestFor(app, found));
        QVERIFY(out.ok);
        QVERIFY(out.message.startsWith("\"Orbit\" was moved to the Trash."));
        QCOMPARE(kt::trashListed(home->path()), (QStringList{image, menu("orbit.desktop")}));
        QVERIFY(QFileInfo::exists(icons("hicolor/scalable/apps/orbit-appimage.svg")));
    }

    // Not a removable image: a link, a file in another folder, a name without the extension.
    void onlyAnImageInItsFoldersIsMoved_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("removable");
        QTest::newRow("in ~/Applications") << "Applications/a.AppImage" << true;
        QTest::newRow("in ~/.local/bin, any case") << ".local/bin/a.appimage" << true;
        QTest::newRow("in a subfolder") << "Applications/sub/a.AppImage" << false;
        QTest::newRow("in Downloads") << "Downloads/a.AppImage" << false;
        QTest::newRow("a link") << "Applications/link.AppImage" << false;
        QTest::newRow("not an AppImage name") << "Applications/a.AppImage.bak" << false;
        QTest::newRow("climbing out") << "Applications/../Downloads/a.AppImage" << false;
    }
    void onlyAnImageInItsFoldersIsMoved() {
        QFETCH(QString, path);
        QFETCH(bool, removable);
        for (const char* rel :
             {"Applications/a.AppImage", ".local/bin/a.appimage", "Applications/sub/a.AppImage",
              "Downloads/a.AppImage", "Applications/a.AppImage.bak"})
            QVERIFY(kt::writeFile(home->file(rel), "image"));
        QFile::link(home->file("Downloads/a.AppImage"), home->file("Applications/link.AppImage"));
        // Three layers must give the same answer: the path check, mayUninstall() and the
        // uninstall, which is called here whatever the other two say and so has to refuse on its
        // own.
        QCOMPARE(kv::isRemovableAppImagePath(home->file(path)), removable);
        kv::AppRec app;
        app.kind = kv::AppKind::appImage;
        app.path = home->file(path);
        app.name = "a";
        QCOMPARE(kv::mayUninstall(app), removable);
        QCOMPARE(kv::performUninstall(requestFor(app, {})).ok, removable);
        // None of the rows may move this file, neither through the link in Applications nor
        // through Applications/../Downloads, which reaches it by a detour.
        QVERIFY(QFileInfo::exists(home->file("Downloads/a.AppImage")));
    }

    // The runtime serves the image's files to the app: the app is asked to quit, the runtime
    // then ends by itself and is never signalled. Here the runtime is a shell copied to the
    // image's path, the app a copy of sleep in the folder named .mount_* on its command line.
    void anAppImageItsAppIsAskedToQuitNotItsRuntime() {
        const QString image = user() + "/Orbit.AppImage";
        const QString mount = home->file("tmp/.mount_OrbitAb12");
        QVERIFY(QDir().mkpath(mount + "/usr/bin"));
        QVERIFY(QDir().mkpath(user()));
        QVERIFY(QFile::copy("/bin/sh", image));
        QVERIFY(QFile::copy("/bin/sleep", mount + "/usr/bin/orbit"));
        for (const QString& exe : {image, mount + "/usr/bin/orbit"})
            QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess runtime;
        // The mount folder arrives as $0, so the shell starts the app from there. The trailing
        // exit 0 keeps the shell alive as the app's parent, where some shells would replace
        // themselves with the last command, and makes its exit code independent of how the app
        // ended.
        runtime.start(image, {"-c", "\"$0/usr/bin/orbit\" 60; exit 0", mount});
        QVERIFY(runtime.waitForStarted(5000));
        kv::AppRec app;
        app.kind = kv::AppKind::appImage;
        app.path = image;
        app.name = "Orbit";
        const kv::UninstallRequest request = requestFor(app, {});
        // A started image does not mean that its child is up, so this waits for the app to show.
        // The ask list holds the app alone, while all also counts the runtime: 1 against 2.
        QTRY_COMPARE(kv::appProcesses(request).ask.size(), 1);
        QCOMPARE(kv::appProcesses(request).all.size(), 2);
        const kv::UninstallOutcome out = kv::performUninstall(request, 40, 100);
        const bool ended = runtime.waitForFinished(5000);
        runtime.kill();
        runtime.waitForFinished();
        QVERIFY(ended);
        // A shell killed by a signal would report CrashExit. A normal exit with code 0 shows that
        // it ran on to its own last command after the app had gone.
        QCOMPARE(runtime.exitStatus(), QProcess::NormalExit);
        QCOMPARE(runtime.exitCode(), 0);
        QVERIFY(out.ok);
        QVERIFY(!QFileInfo::exists(image));
    }

    void flatpakConfirmationSaysWhatHappens() {
        // Sizes go in steps of 1024, so 3 * 1024 * 1024 bytes read as 3MB. The last argument is
        // systemWide; with false, the line about the administrator password is absent.
        QCOMPARE(kv::uninstallConfirmBody(1, 3 * 1024 * 1024, kv::AppKind::flatpak, false),
                 QStringLiteral(
                     "Flatpak uninstalls the app; 1 selected items go to the Trash (about 3MB).\nThe app "
                     "itself does not go to the Trash: install it again to get it back. Subscriptions are "
                     "not cancelled."));
        QVERIFY(
            kv::uninstallConfirmBody(0, 0, kv::AppKind::flatpak, true)
                .endsWith(
                    "\nIt is installed for all users, so the system asks for an administrator password."));
        QVERIFY(kv::uninstallConfirmBody(0, 0, kv::AppKind::appImage)
                    .startsWith("The app and 0 selected items go to "
                                "the Trash"));
        kt::useLanguage("ko");
        QCOMPARE(kv::uninstallConfirmBody(2, 1024, kv::AppKind::flatpak, true),
                 QStringLiteral(
                     "Flatpak으로 앱을 제거하고 선택한 파일 2개를 휴지통으로 옮깁니다(약 1KB).\n앱 자체는 "
                     "휴지통에 들어가지 않으니 되살리려면 다시 설치하세요. 구독은 해지되지 않습니다.\n모든 "
                     "사용자용으로 설치된 앱이라 관리자 암호를 물어봅니다."));
    }
};

} // namespace

KELVRIN_TEST(LinuxUninstallTest)
#include "tst_linuxuninstall.moc"
