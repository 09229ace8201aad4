// The Linux apps of the scan: Flatpak apps of the user's and the system's installation read
// from their deployment (metadata, exported desktop entry and icon, metainfo), AppImages read
// with unsquashfs without running them, their hostile forms, and which of them run.
#include "desktopfixture.h"
#include "linuxapps.h"
#include "testmain.h"
#include "testutil.h"

#include "platform/appimage.h"
#include "platform/flatpak.h"
#include "uninstaller/appscan.h"

#include <QElapsedTimer>
#include <QtTest>
#include <unistd.h>

namespace {

// Keeps the order of the scan, so comparing the result with a list checks the sorting and the
// absence of further apps as well as the paths.
QStringList pathsOf(const QList<kv::AppRec>& apps) {
    QStringList paths;
    for (const kv::AppRec& app : apps)
        paths << app.path;
    return paths;
}

// The pointer leads into the caller's list and is valid only while that list lives unchanged. A
// path that is not listed gives nullptr, so check the result before reading from it.
const kv::AppRec* byPath(const QList<kv::AppRec>& apps, const QString& path) {
    for (const kv::AppRec& app : apps)
        if (app.path == path) return &app;
    return nullptr;
}

// Qt Test calls the private slots. A slot with a matching _data function runs once per row, and
// QFETCH picks up that row's columns by name and type, so a renamed column must be changed in both
// places.
class LinuxAppsScanTest : public ut::LinuxAppsTest {
    Q_OBJECT

    // The readable AppImage: its entry, icon and .DirIcon are links into usr/share, as packed.
    QString orbitImage(const QString& path, const QByteArray& extra = "X-AppImage-Version=4.2\n") {
        // The folder carries the image's file name, so images with different names are packed from
        // different folders. A failure to build or pack gives an empty string, which the caller
        // has to check.
        const QString dir = home->file("AppDir-" + QFileInfo(path).fileName());
        if (!ut::makeAppDir(
                dir, "io.orbit.Orbit",
                ut::desktopEntry("Orbit", "io.orbit.Orbit", "Categories=Development;IDE;\n" + extra),
                ut::svgIcon("#3a6df0", "#ffffff")) ||
            !ut::makeAppImage(path, dir))
            return {};
        return path;
    }

private slots:
    // Three apps with decreasing detail show where each field comes from and what it falls back
    // to: one with entry, metainfo and icon, one with an entry only, and one with none of them.
    void flatpakAppsOfBothInstallations() {
        // The entry and the metainfo disagree on purpose: the entry has its own comment, the
        // metainfo its own summary and name. The 8 MiB at the end give the lower bound for the
        // size checked below.
        ut::makeFlatpak(
            userFlatpak(),
            {"org.orbit.Notes",
             ut::desktopEntry("Orbit Notes", "org.orbit.Notes",
                              "Categories=Office;\nComment=Entry comment\nGenericName=Notebook\n"),
             ut::metainfo("Orbit Labs, Inc.", "Notes that sync", "4.2", "Office"),
             ut::svgIcon("#f5a623", "#ffffff"), 8 * 1024 * 1024});
        ut::makeFlatpak(sysFlatpak(), {"io.bare.Tool", {}, {}, {}});
        ut::makeFlatpak(sysFlatpak(),
                        {"com.pixel.Forge",
                         ut::desktopEntry("Pixel Forge", "com.pixel.Forge",
                                          "Categories=Graphics;2DGraphics;\nComment=Paint pixels\n"),
                         {},
                         {}});
        // The app's own data: config/settings.ini changed last, deeper than the folder itself.
        const QString data = home->file(".var/app/org.orbit.Notes");
        // Both files are written before any time is set, because creating a file in a folder moves
        // that folder's own modification time to now.
        QVERIFY(kt::writeFile(data + "/config/settings.ini", "x"));
        QVERIFY(kt::writeFile(data + "/cache/c", "c"));
        QVERIFY(kt::setMtime(data + "/cache/c", 1690000000));
        QVERIFY(kt::setMtime(data + "/cache", 1690000000));
        QVERIFY(kt::setMtime(data + "/config", 1690000000));
        QVERIFY(kt::setMtime(data, 1690000000));
        // The folders and the cache file stay at 1690000000 and this one file is 20,000,000
        // seconds newer, so only a scan that looks inside config can report 1710000000.
        QVERIFY(kt::setMtime(data + "/config/settings.ini", 1710000000));

        const QList<kv::AppRec> apps = kv::scanApps({});
        const QString orbitPath = userFlatpak() + "/app/org.orbit.Notes";
        // The order is part of the check and the indexes below rely on it. Pixel comes before the
        // bare tool although it was created after it.
        QCOMPARE(pathsOf(apps), (QStringList{orbitPath, sysFlatpak() + "/app/com.pixel.Forge",
                                             sysFlatpak() + "/app/io.bare.Tool"}));
        const kv::AppRec& orbit = apps[0];
        const kv::AppRec& pixel = apps[1];
        const kv::AppRec& bare = apps[2];
        QCOMPARE(orbit.kind, kv::AppKind::flatpak);
        QVERIFY(!orbit.systemWide && pixel.systemWide && bare.systemWide);
        QCOMPARE(orbit.name, QStringLiteral("Orbit Notes"));
        QCOMPARE(orbit.bid, QStringLiteral("org.orbit.Notes"));
        QCOMPARE(orbit.version, QStringLiteral("4.2")); // the newest release, not the first listed
        // The metainfo says "Orbit Labs, Inc."; the vendor loses the company suffix, while the
        // search text checked below keeps the full form.
        QCOMPARE(orbit.vendor, QStringLiteral("Orbit Labs"));
        QCOMPARE(orbit.category, QStringLiteral("productivity"));
        QVERIFY(orbit.bytes >= 8 * 1024 * 1024);
        QVERIFY(orbit.iconPath.endsWith("/export/share/icons/hicolor/scalable/apps/org.orbit.Notes.svg"));
        QVERIFY(orbit.added && orbit.modified);
        // The date of the app's data is reported as its trace date and does not count as a last
        // use.
        QVERIFY(!orbit.lastUsed);
        QVERIFY(orbit.traces);
        QCOMPARE(orbit.traceDate->toSecsSinceEpoch(), 1710000000);
        // The blob is lower-case text with its parts joined by " \n ". The metainfo's summary
        // stands right before the entry's generic name, and the metainfo's own name is kept
        // although the entry's name is the one shown.
        QVERIFY(orbit.blob.contains("notes that sync \n notebook \n metainfo name \n orbit labs, inc."));
        QVERIFY(orbit.blob.contains("flatpak \n 사용자 applications"));
        QCOMPARE(pixel.name, QStringLiteral("Pixel Forge"));
        QCOMPARE(pixel.vendor, QStringLiteral("Pixel")); // no developer: the id's second part
        QCOMPARE(pixel.category, QStringLiteral("graphics design"));
        // The version of the first app came from its metainfo; an app without one has an empty
        // version, not a made-up one.
        QCOMPARE(pixel.version, QString());
        QVERIFY(pixel.blob.contains("paint pixels"));
        QVERIFY(!pixel.traces && !pixel.traceDate);
        // Without a desktop entry the app is still listed, under its id, and without an icon.
        QCOMPARE(bare.name, QStringLiteral("io.bare.Tool"));
        QVERIFY(bare.iconPath.isEmpty());
    }

    // Each row lays out app/org.bad.App (or a forged name) in a hostile way beside a good app.
    void hostileFlatpakTrees_data() {
        // The kind selects the layout that the test builds. A kind starting with "id:" carries the
        // forged id itself, so "id:bad" deploys an app called bad. The name column counts only
        // when listed is true.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("name");
        QTest::newRow("id with a space") << "id:org.bad App" << false << "";
        QTest::newRow("id starting with a hyphen") << "id:-rf.bad" << false << "";
        QTest::newRow("id of one element") << "id:bad" << false << "";
        QTest::newRow("id element starting with a digit") << "id:org.9bad" << false << "";
        QTest::newRow("id with an underscore") << "id:org.bad_app.App" << false << "";
        QTest::newRow("app folder is a link") << "folder link" << false << "";
        QTest::newRow("deployment leads out") << "active out" << false << "";
        QTest::newRow("metadata names another app") << "metadata other" << false << "";
        QTest::newRow("no metadata") << "no metadata" << false << "";
        QTest::newRow("metadata is a FIFO") << "metadata fifo" << false << "";
        QTest::newRow("metadata links to a regular file") << "metadata link" << false << "";
        // From here on the app itself is sound and stays listed. A rejected entry costs it its
        // name, so the id is shown; a rejected metainfo leaves the entry's name "Bad" in place.
        QTest::newRow("desktop entry links to /dev/zero") << "entry zero" << true << "org.bad.App";
        QTest::newRow("desktop entry is a FIFO") << "entry fifo" << true << "org.bad.App";
        QTest::newRow("metainfo is a FIFO") << "metainfo fifo" << true << "Bad";
        QTest::newRow("metainfo links to /dev/zero") << "metainfo zero" << true << "Bad";
        QTest::newRow("metainfo links to a regular file") << "metainfo link" << true << "Bad";
        QTest::newRow("metainfo is huge") << "metainfo huge" << true << "Bad";
        QTest::newRow("metainfo is not XML") << "metainfo garbage" << true << "Bad";
        QTest::newRow("metainfo with an entity bomb") << "metainfo bomb" << true << "Bad";
    }
    void hostileFlatpakTrees() {
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        QFETCH(QString, name);
        // The good neighbour has to appear in each row, which shows that one broken app does not
        // end the scan of the installation.
        ut::makeFlatpak(sysFlatpak(), {"org.good.App", ut::desktopEntry("Good", "x"), {}, {}});
        const QString id = kind.startsWith("id:") ? kind.mid(3) : QStringLiteral("org.bad.App");
        // Rows that replace the entry deploy the app without one, so that the path is free for the
        // FIFO or link put there later.
        const bool entryBroken = kind.startsWith("entry");
        // The returned folder is the deployment itself; the metainfo and entry paths below are
        // built on it, so an empty result would make them point to the wrong place.
        const QString commit = ut::makeFlatpak(
            sysFlatpak(), {id, entryBroken ? QByteArray() : ut::desktopEntry("Bad", "x"), {}, {}});
        QVERIFY(!commit.isEmpty());
        const QString app = sysFlatpak() + "/app/" + id;
        const QString meta = commit + "/files/share/metainfo/" + id + ".metainfo.xml";
        const QString entry = commit + "/export/share/applications/" + id + ".desktop";
        if (kind == "folder link") {
            // The real folder has to go before a link can take its name. The link leads to a
            // complete deployment of the same id, so being a link is the only reason to leave the
            // app out.
            QVERIFY(QDir(app).removeRecursively());
            ut::makeFlatpak(home->file("Elsewhere"), {id, ut::desktopEntry("Bad", "x"), {}, {}});
            QVERIFY(QFile::link(home->file("Elsewhere/app/") + id, app));
        } else if (kind == "active out") {
            QVERIFY(QFile::remove(app + "/x86_64/stable/active"));
            // The metadata outside names the right app, so the row fails only if the scan accepts
            // a deployment that lies outside the app's folder.
            QVERIFY(
                kt::writeFile(home->file("Outside/metadata"), "[Application]\nname=" + id.toUtf8() + "\n"));
            QVERIFY(QFile::link(home->file("Outside"), app + "/x86_64/stable/active"));
        } else if (kind == "metadata other") {
            // Accepting this metadata would let the bad folder appear under the identity of the
            // good app.
            QVERIFY(kt::writeFile(commit + "/metadata", "[Application]\nname=org.good.App\n"));
        } else if (kind == "no metadata") {
            QVERIFY(QFile::remove(commit + "/metadata"));
        } else if (kind == "metadata fifo") {
            QVERIFY(QFile::remove(commit + "/metadata"));
            QVERIFY(kt::makeHostileEntry(commit + "/metadata", "fifo"));
        } else if (kind == "metadata link") {
            QVERIFY(QFile::remove(commit + "/metadata"));
            // The file behind the link has valid metadata with the matching name, so only the link
            // itself can rule the app out.
            QVERIFY(kt::makeHostileEntry(commit + "/metadata", "link to a regular file",
                                         "[Application]\nname=" + id.toUtf8() + "\n"));
        } else if (kind == "entry zero") {
            // Reading /dev/zero never reaches an end, so a reader that follows the link needs a
            // limit or does not return.
            QVERIFY(kt::makeHostileEntry(entry, "link to /dev/zero"));
        } else if (kind == "entry fifo") {
            QVERIFY(kt::makeHostileEntry(entry, "fifo"));
        } else if (kind == "metainfo fifo") {
            QVERIFY(kt::makeHostileEntry(meta, "fifo"));
        } else if (kind == "metainfo zero") {
            QVERIFY(kt::makeHostileEntry(meta, "link to /dev/zero"));
        } else if (kind == "metainfo link") {
            // Each text of this metainfo that matters contains "Linked", which the last check of
            // the test looks for in the lower-case blob.
            QVERIFY(kt::makeHostileEntry(meta, "link to a regular file",
                                         ut::metainfo("Linked Maker", "Linked summary", "9.9", "Game")));
        } else if (kind == "metainfo huge") {
            // The XML is well formed; only its 2 MiB name is excessive. If that name got into the
            // blob, the limit of 100000 characters below would be exceeded.
            QVERIFY(kt::writeFile(meta, "<component><name>" + QByteArray(2 * 1024 * 1024, 'x') +
                                            "</name></component>"));
        } else if (kind == "metainfo garbage") {
            // The text starts with bytes that are not valid UTF-8 and breaks off inside a closing
            // tag, so both decoding and parsing meet an error.
            QVERIFY(kt::writeFile(meta, "\xff\xfe<component><name>Broken</nam"));
        } else if (kind == "metainfo bomb") {
            QByteArray bomb = "<?xml version='1.0'?>\n<!DOCTYPE c [\n<!ENTITY a 'aaaaaaaaaa'>\n";
            // Each entity refers ten times to the one before it. The first is 10 characters, b
            // becomes 100, c 1000, and k, the tenth step, 10^11 characters, from a file of well
            // under 2 KB.
            for (char c = 'b'; c <= 'k'; ++c) {
                QByteArray refs;
                for (int i = 0; i < 10; ++i)
                    refs += "&" + QByteArray(1, char(c - 1)) + ";";
                bomb += "<!ENTITY " + QByteArray(1, c) + " '" + refs + "'>\n";
            }
            bomb += "]>\n<component><summary>&k;</summary></component>\n";
            QVERIFY(kt::writeFile(meta, bomb));
        }
        QElapsedTimer timer;
        timer.start();
        const QList<kv::AppRec> apps = kv::scanApps({});
        // Catches a scan that is merely slow. One that opens a FIFO without a writer in blocking
        // mode would not get as far as this line.
        QVERIFY(timer.elapsed() < 10000);
        QStringList names;
        for (const kv::AppRec& a : apps)
            names << a.name;
        // The folder org.bad.App comes before org.good.App, so the bad app is expected first
        // whatever name it ends up with.
        QCOMPARE(names, listed ? (QStringList{name, "Good"}) : QStringList{"Good"});
        for (const kv::AppRec& a : apps) {
            QVERIFY(a.blob.size() < 100000);
            QVERIFY(!a.blob.contains(QStringLiteral("linked"))); // nothing read through a link
        }
    }

    // The valid rows have at least two elements separated by dots, each starting with a letter;
    // digits and hyphens may follow inside an element. The other rows break one of these rules or
    // use a character outside them.
    void flatpakAppIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("three elements") << "org.gimp.GIMP" << true;
        QTest::newRow("hyphen and digits") << "com.visual-studio.Code2" << true;
        QTest::newRow("two elements") << "org.app" << true;
        QTest::newRow("one element") << "gimp" << false;
        QTest::newRow("leading hyphen, read as an option") << "--system.x" << false;
        QTest::newRow("element starting with a digit") << "org.2048.Game" << false;
        QTest::newRow("empty element") << "org..x" << false;
        QTest::newRow("trailing dot") << "org.x." << false;
        QTest::newRow("slash") << "org.x/../../y" << false;
        QTest::newRow("space") << "org.x y" << false;
        QTest::newRow("non-ASCII letter") << "org.ünï.x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void flatpakAppIds() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(kv::platform::isFlatpakAppId(id), valid);
        // The id ends up on a command line, where "--system.x" could be taken for an option. An
        // invalid id therefore gives an empty argument list, not a list with the id left out.
        const QStringList args = kv::platform::flatpakUninstallArguments(id, true);
        QCOMPARE(args.isEmpty(), !valid);
        if (valid) QCOMPARE(args, (QStringList{"uninstall", "--noninteractive", "--system", id}));
    }

    // The expected offset is the end of the ELF part, where the squashfs magic has to stand. The
    // test turns a missing result into -1, so the column can hold both outcomes.
    void appImageOffset_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("offset"); // -1: none
        QTest::newRow("ELF64 stub and squashfs") << "elf64" << ut::appImageOffset;
        // The 104 follows from the stub built in the test: the section table starts at 64 and
        // holds one header of 40 bytes, and 64 + 40 lies behind the section's data, which ends at
        // 64.
        QTest::newRow("ELF32 big-endian stub and squashfs") << "elf32be" << qint64(104);
        QTest::newRow("fifo") << "fifo" << qint64(-1);
        QTest::newRow("link to /dev/zero") << "link to /dev/zero" << qint64(-1);
        QTest::newRow("link to an AppImage") << "link to a regular file" << qint64(-1);
        QTest::newRow("folder") << "folder" << qint64(-1);
        QTest::newRow("empty file") << "empty" << qint64(-1);
        QTest::newRow("ELF header only") << "header only" << qint64(-1);
        QTest::newRow("no ELF magic") << "no magic" << qint64(-1);
        QTest::newRow("no squashfs after the ELF") << "no squashfs" << qint64(-1);
        QTest::newRow("section table beyond the file") << "table beyond" << qint64(-1);
        QTest::newRow("section data beyond the file") << "section beyond" << qint64(-1);
    }
    void appImageOffset() {
        QFETCH(QString, kind);
        QFETCH(qint64, offset);
        const QString path = home->file("Applications/X.AppImage");
        QDir().mkpath(user());
        QByteArray stub = ut::elfStub();
        // Writes an integer of the given size into the stub, lowest byte first, or highest first
        // if big is set. For example, 40 in two bytes becomes 28 00, or 00 28 with big. It changes
        // the stub in place, so it has to run before the stub is written to the file, and the
        // field must lie within the stub.
        const auto put = [&](int at, quint64 value, int size, bool big = false) {
            for (int i = 0; i < size; ++i)
                stub[at + i] = char((value >> (8 * (big ? size - 1 - i : i))) & 0xff);
        };
        // Only the magic is real and the other 60 bytes are filler, so the rows that expect an
        // offset do not need a usable file system behind it.
        const QByteArray squashfs = "hsqs" + QByteArray(60, '\1');
        if (kind == "elf64") {
            QVERIFY(kt::writeFile(path, stub + squashfs));
        } else if (kind == "elf32be") {
            // The whole stub is a 52-byte ELF32 header, 12 bytes of section data and a 40-byte
            // section header, 104 bytes together.
            stub = QByteArray(104, '\0');
            // The literal is split because E is a hex digit too: written in one piece, the escape
            // would swallow it.
            stub.replace(0, 4,
                         "\x7f"
                         "ELF");
            // Byte 4 of an ELF file gives the class, 1 for 32 bits, and byte 5 the byte order, 2
            // for big-endian. The class also decides where the fields filled in below are located.
            stub[4] = 1;
            stub[5] = 2;
            put(0x20, 64, 4, true); // section headers at 64, one of 40 bytes
            put(0x2E, 40, 2, true);
            put(0x30, 1, 2, true);
            put(64 + 0x10, 52, 4, true); // the section: bytes 52 to 64
            put(64 + 0x14, 12, 4, true);
            QVERIFY(kt::writeFile(path, stub + squashfs));
        } else if (kind == "fifo" || kind == "link to /dev/zero" || kind == "folder") {
            // These kinds are passed on unchanged, so their spelling in the rows has to match what
            // the helper accepts.
            QVERIFY(kt::makeHostileEntry(path, kind));
        } else if (kind == "link to a regular file") {
            // The link's target is the same content that is accepted in the elf64 row, so the
            // result depends on the link alone.
            QVERIFY(kt::makeHostileEntry(path, kind, stub + squashfs));
        } else if (kind == "empty") {
            QVERIFY(kt::writeFile(path, {}));
        } else if (kind == "header only") {
            // An ELF64 header is 64 bytes long; the section table it refers to is cut off.
            QVERIFY(kt::writeFile(path, stub.left(64)));
        } else if (kind == "no magic") {
            QVERIFY(kt::writeFile(path, QByteArray(4096, 'z')));
        } else if (kind == "no squashfs") {
            // The filler is as long as the squashfs part of the good rows, 64 bytes, so only the
            // magic differs.
            QVERIFY(kt::writeFile(path, stub + QByteArray(64, 'q')));
        } else if (kind == "table beyond") {
            // Offset 0x28 of an ELF64 header holds the position of the section table. It now
            // points to 2^40, far behind the end of the file.
            put(0x28, quint64(1) << 40, 8);
            QVERIFY(kt::writeFile(path, stub + squashfs));
        } else if (kind == "section beyond") {
            // Field 0x20 of an ELF64 section header is the section's size, so the header at 128
            // claims 2^40 bytes while the table itself stays in place.
            put(128 + 0x20, quint64(1) << 40, 8);
            QVERIFY(kt::writeFile(path, stub + squashfs));
        }
        QElapsedTimer timer;
        timer.start();
        // The full qualification is needed: inside this class the plain name means the test slot.
        const std::optional<qint64> found = kv::platform::appImageOffset(path);
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(found.value_or(-1), offset);
    }

    // Covers which files count as AppImages, what is read from inside them, and what remains when
    // there is nothing to read.
    void appImagesAreReadWithoutRunningThem() {
        if (!ut::haveSquashfsTools()) QSKIP("squashfs-tools is not installed");
        const QString orbit = orbitImage(user() + "/Orbit-4.2-x86_64.AppImage");
        QVERIFY(!orbit.isEmpty());
        // No entry inside: named after the file.
        const QString dir = home->file("AppDir-tool");
        QVERIFY(kt::writeFile(dir + "/AppRun", "#!/bin/sh\n"));
        QVERIFY(kt::writeFile(dir + "/tool.svg", ut::svgIcon("#222222", "#eeeeee")));
        QVERIFY(ut::makeAppImage(home->file(".local/bin/tool.appimage"), dir));
        // The suffix counts in any of the three spellings used here, and a file that has it is
        // listed even if its content is no image.
        QVERIFY(kt::writeFile(sys() + "/Broken.APPIMAGE", "not an image"));
        // The link must not produce a second app for the same image.
        QVERIFY(QFile::link(orbit, user() + "/Link.AppImage"));
        // Two near misses: a name where the suffix is not at the end, and one that consists of the
        // suffix alone.
        QVERIFY(kt::writeFile(user() + "/notes.AppImage.txt", "x"));
        QVERIFY(kt::writeFile(user() + "/.AppImage", "x"));
        // An integration tool's menu entry for Orbit: its trace.
        const QString menu = home->file(".local/share/applications/appimagekit_orbit.desktop");
        // The Exec line quotes the image's full path, which ties this menu entry to that one file.
        QVERIFY(kt::writeFile(menu, "[Desktop Entry]\nType=Application\nName=Orbit\nExec=\"" +
                                        orbit.toUtf8() + "\" %U\n"));
        // Set after writing, since writing the file would put its time back to now.
        QVERIFY(kt::setMtime(menu, 1705000000));

        const QList<kv::AppRec> apps = kv::scanApps({});
        QCOMPARE(pathsOf(apps),
                 (QStringList{sys() + "/Broken.APPIMAGE", orbit, home->file(".local/bin/tool.appimage")}));
        const kv::AppRec& broken = apps[0];
        const kv::AppRec& app = apps[1];
        const kv::AppRec& tool = apps[2];
        QCOMPARE(app.kind, kv::AppKind::appImage);
        QCOMPARE(app.name, QStringLiteral("Orbit"));
        QCOMPARE(app.bid, QStringLiteral("io.orbit.Orbit"));
        // The packed entry and the file name both say 4.2, so this check does not tell which of
        // them supplied the version.
        QCOMPARE(app.version, QStringLiteral("4.2"));
        QCOMPARE(app.vendor, QStringLiteral("Orbit"));
        QCOMPARE(app.category, QStringLiteral("developer tools"));
        QVERIFY(app.bytes > 0);
        QVERIFY(app.added && app.modified);
        QVERIFY(app.traces);
        QCOMPARE(app.traceDate->toSecsSinceEpoch(), 1705000000);
        // The icon is a copy taken out of the image. Its bytes are compared with the packed one
        // below, although inside the image it is reached through a link.
        QVERIFY(app.iconPath.startsWith(kv::appImageIconFolder() + "/"));
        QFile icon(app.iconPath);
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QCOMPARE(icon.readAll(), ut::svgIcon("#3a6df0", "#ffffff"));
        QVERIFY(app.blob.contains("appimage 직접 설치 direct \n 사용자 applications"));
        QCOMPARE(tool.name, QStringLiteral("tool"));
        QVERIFY(tool.iconPath.isEmpty()); // an image without an entry is named after its file only
        QVERIFY(!tool.traces);
        // The name is the file name without its suffix, the id stays empty, and the search text
        // has the full file name in lower case.
        QCOMPARE(broken.name, QStringLiteral("Broken"));
        QCOMPARE(broken.bid, QString());
        QVERIFY(broken.blob.contains("broken.appimage"));
    }

    // Each row packs a hostile AppDir; the entry is read only from inside the image, within its
    // bounds, and the name falls back to the file's otherwise.
    void hostileAppImages_data() {
        // The name "Hostile" is that of the image file and means the entry was refused; "Orbit"
        // comes from the packed entry. The icon column says whether an icon is expected.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("icon");
        QTest::newRow("entry links out of the image") << "entry absolute"
                                                      << "Hostile" << false;
        QTest::newRow("entry climbs above the top") << "entry climbs"
                                                    << "Hostile" << false;
        QTest::newRow("entry link loop") << "entry loop"
                                         << "Hostile" << false;
        QTest::newRow("entry too large") << "entry large"
                                         << "Hostile" << false;
        QTest::newRow("entry is a FIFO") << "entry fifo"
                                         << "Hostile" << false;
        // Each invalid byte turns into a replacement character. The expected name is decoded in
        // the same way, and the entry as a whole stays usable.
        QTest::newRow("entry with bad bytes") << "entry bytes" << QString::fromUtf8("\xff\xfe Orbit") << true;
        QTest::newRow("icon links out of the image") << "icon absolute"
                                                     << "Orbit" << false;
        QTest::newRow("icon is a FIFO") << "icon fifo"
                                        << "Orbit" << false;
        QTest::newRow("a file name that forges a listing line") << "forged line"
                                                                << "Orbit" << true;
        QTest::newRow("folders without access") << "no access"
                                                << "Orbit" << true;
    }
    void hostileAppImages() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, icon);
        if (!ut::haveSquashfsTools()) QSKIP("squashfs-tools is not installed");
        const QString dir = home->file("AppDir");
        const QString host = home->file("host.desktop"); // a file of this machine, never to be read
        // If a link were followed on this machine, the app would be called "Host file" and fail
        // the comparison of names.
        QVERIFY(kt::writeFile(host, ut::desktopEntry("Host file", "x")));
        QVERIFY(kt::writeFile(home->file("host.svg"), ut::svgIcon("#000000", "#000000")));
        QVERIFY(kt::writeFile(dir + "/AppRun", "#!/bin/sh\n"));
        const QByteArray entry = ut::desktopEntry("Orbit", "orbit");
        // Called only by rows that expect an icon. QVERIFY returns from the lambda alone, so after
        // a failed write the row is marked as failed but goes on.
        const auto svg = [&] {
            QVERIFY(kt::writeFile(dir + "/orbit.svg", ut::svgIcon("#112233", "#445566")));
        };
        if (kind == "entry absolute") {
            QVERIFY(QFile::link(host, dir + "/orbit.desktop"));
        } else if (kind == "entry climbs") {
            // The host path is absolute and starts with a slash, so it can be appended directly.
            // Surplus steps up stay at the root, so their number need not match the depth of the
            // folder.
            QVERIFY(QFile::link("../../../../../../../../.." + host, dir + "/orbit.desktop"));
        } else if (kind == "entry loop") {
            // Both names look like a top-level entry, but each leads only to the other and neither
            // reaches a file.
            QVERIFY(QFile::link("b.desktop", dir + "/a.desktop"));
            QVERIFY(QFile::link("a.desktop", dir + "/b.desktop"));
        } else if (kind == "entry large") {
            // The start of the file is a valid entry and the rest a long comment line. The
            // expected fallback to the file name shows that an entry over the limit is refused as
            // a whole, not read in part.
            QVERIFY(kt::writeFile(dir + "/orbit.desktop", entry + QByteArray(300 * 1024, '#')));
        } else if (kind == "entry fifo") {
            QVERIFY(kt::makeHostileEntry(dir + "/orbit.desktop", "fifo"));
        } else if (kind == "entry bytes") {
            QVERIFY(kt::writeFile(dir + "/orbit.desktop", ut::desktopEntry("\xff\xfe Orbit", "orbit")));
            svg();
        } else if (kind == "icon absolute") {
            // A valid entry goes with the bad icon, so the row shows that losing the icon does not
            // cost the app its name.
            QVERIFY(kt::writeFile(dir + "/orbit.desktop", entry));
            QVERIFY(QFile::link(home->file("host.svg"), dir + "/orbit.svg"));
        } else if (kind == "icon fifo") {
            QVERIFY(kt::writeFile(dir + "/orbit.desktop", entry));
            QVERIFY(kt::makeHostileEntry(dir + "/orbit.svg", "fifo"));
        } else if (kind == "forged line") {
            // A folder name with a line break makes its file's listing line look like a top entry.
            QVERIFY(kt::writeFile(dir + "/orbit.desktop", entry));
            // The slashes split this into nested folders, the first of which has the line break in
            // its name. Printed in a listing, the part after the break reads like the line of a
            // file forged.desktop.
            QVERIFY(kt::writeFile(dir + "/x\n-rw-r--r-- 0/0 10 2024-01-01 00:00 /forged.desktop", "x"));
            svg();
        } else if (kind == "no access") {
            // Without root the packer cannot read a folder that has no permissions, so the image
            // would lack the very content the row is about.
            if (::geteuid() != 0) QSKIP("packing folders without access needs root");
            QVERIFY(kt::writeFile(dir + "/usr/share/orbit.desktop", entry));
            QVERIFY(QFile::link("usr/share/orbit.desktop", dir + "/orbit.desktop"));
            svg();
            // Permissions are taken away only after everything is written. The entry at the top is
            // a link into usr/share, so reading the name requires getting through both folders.
            QVERIFY(QFile::setPermissions(dir + "/usr/share", QFileDevice::Permissions()));
            QVERIFY(QFile::setPermissions(dir + "/usr", QFileDevice::ExeOwner));
        }
        // The extraction's temporary folder is looked for afterwards: a temporary folder of our own.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // The folder has to exist before TMPDIR names it, and TMPDIR has to be set before the scan
        // creates its temporary folder.
        QVERIFY(QDir().mkpath(home->file("tmp")));
        qputenv("TMPDIR", QFile::encodeName(home->file("tmp")));
        const QString path = user() + "/Hostile.AppImage";
        // The result is kept and checked only after the permissions are back, so that a failed
        // packing does not leave folders that cannot be cleaned up.
        const bool made = ut::makeAppImage(path, dir);
        // The outer folder comes first, as the inner one is reached through it. In the other rows
        // neither folder exists and the failed calls have no effect.
        QFile::setPermissions(dir + "/usr", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(dir + "/usr/share", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(made);
        QElapsedTimer timer;
        timer.start();
        const QList<kv::AppRec> apps = kv::scanApps({});
        QVERIFY(timer.elapsed() < 20000);
        // The pattern has to follow the prefix the scan gives its temporary folders; with another
        // prefix it would match nothing.
        const QStringList left =
            QDir(home->file("tmp")).entryList({"kelvrin-appimage-*"}, QDir::Dirs | QDir::Hidden);
        // A null value means the variable was not set, which differs from being set to an empty
        // text, so it is removed again rather than set.
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        QVERIFY(left.isEmpty()); // nothing of the extraction stays behind
        // Also rules out that the forged listing line adds an app of its own.
        QCOMPARE(apps.size(), 1);
        QCOMPARE(apps[0].name, name);
        QCOMPARE(!apps[0].iconPath.isEmpty(), icon);
        if (icon) QVERIFY(QFile(apps[0].iconPath).size() > 0);
    }

    void categoryFromDesktop_data() {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("raw");
        QTest::newRow("main category")
            << QStringList{"Development", "IDE"} << "public.app-category.developer-tools";
        // The first category that has a counterpart wins, not simply the first: Network has none,
        // so Chat decides.
        QTest::newRow("first with a counterpart")
            << QStringList{"Network", "Chat"} << "public.app-category.social-networking";
        // AudioVideo gives way to a more precise category after it and counts as video only when
        // it stands alone, as in the next row.
        QTest::newRow("AudioVideo says less than Audio")
            << QStringList{"AudioVideo", "Audio", "Player"} << "public.app-category.music";
        QTest::newRow("AudioVideo alone") << QStringList{"AudioVideo"} << "public.app-category.video";
        // If nothing has a counterpart, the first category that is not an X- extension is returned
        // as it is; with extensions only, the result is empty.
        QTest::newRow("no counterpart") << QStringList{"X-GNOME-Utilities", "Network"} << "Network";
        QTest::newRow("extensions only") << QStringList{"X-Custom"} << "";
        QTest::newRow("none") << QStringList{} << "";
    }
    void categoryFromDesktop() {
        QFETCH(QStringList, categories);
        QFETCH(QString, raw);
        QCOMPARE(kv::categoryFromDesktop(categories), raw);
    }

    // A process in a Flatpak sandbox runs /app/...; the platform's app lookup places it in its
    // installation. An AppImage's runtime runs the image itself.
    void runningFlatpakAndAppImage() {
        kt::DesktopFixture desktop;
        const QString installation = desktop.root() + "/var/lib/flatpak";
        // Has to come before the lookups below, so that they search the fixture's installation and
        // not the machine's.
        kv::platform::setSystemFlatpakInstallation(installation);
        QVERIFY(kt::writeFile(installation + "/app/org.gimp.GIMP/current/active/metadata",
                              "[Application]\nname=org.gimp.GIMP\n"));
        const QString image = user() + "/Tool.AppImage";
        // The content is no image at all, so recognising it as running rests on the path of the
        // process alone.
        QVERIFY(kt::writeFile(image, "x"));
        desktop.process(4242, "/app/bin/gimp-2.10", 300 * kt::DesktopFixture::MB);
        desktop.process(4243, image, 10 * kt::DesktopFixture::MB);
        // An ordinary program, which is neither a Flatpak app nor an AppImage and must be missing
        // from the result.
        desktop.process(4244, "/usr/bin/firefox", 10 * kt::DesktopFixture::MB);
        desktop.useProc();
        const QSet<QString> running = kv::runningAppPaths();
        // A Flatpak app is represented by its app folder and an AppImage by its file. These are
        // the same paths that the scan puts in AppRec::path, which is how it can mark the running
        // apps from this set.
        QCOMPARE(running, (QSet<QString>{installation + "/app/org.gimp.GIMP", image}));
        const QList<kv::AppRec> apps = kv::scanApps(running);
        // Checks for null first, since the next line reads from the pointer.
        QVERIFY(byPath(apps, installation + "/app/org.gimp.GIMP"));
        QVERIFY(byPath(apps, installation + "/app/org.gimp.GIMP")->running);
        QVERIFY(byPath(apps, image)->running);
    }
};

} // namespace

// The moc output is included below because the class with Q_OBJECT is defined in this source file;
// its meta-object code needs to see the full class.
KELVRIN_TEST(LinuxAppsScanTest)
#include "tst_linuxapps.moc"
