#pragma once
// Fixture Linux apps for the uninstaller's tests: Flatpak deployments laid out as flatpak lays
// them (app/<id>/current -> arch/branch, active -> commit, metadata, exported desktop entry and
// icon, metainfo), AppImage-like files (an ELF header whose section table ends where a squashfs
// made with mksquashfs begins), and a fake flatpak command on PATH that records its arguments.
#include "bundles.h"

#include "platform/flatpak.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace ut {

inline QByteArray desktopEntry(const QByteArray& name, const QByteArray& icon, const QByteArray& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[ko]=" + name + " (ko)\nIcon=" + icon +
           "\nExec=run %U\n" + extra + "\n[Desktop Action new]\nName=Not the app's name\n";
}

inline QByteArray svgIcon(const QByteArray& outer, const QByteArray& inner) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><rect x='4' y='4' width='56' "
           "height='56' rx='14' fill='" +
           outer + "'/><circle cx='32' cy='32' r='14' fill='" + inner + "'/></svg>";
}

inline QByteArray metainfo(const QByteArray& developer, const QByteArray& summary, const QByteArray& version,
                           const QByteArray& category) {
    return "<?xml version='1.0' encoding='UTF-8'?>\n<component type='desktop-application'>\n"
           "  <name>Metainfo name</name>\n  <name xml:lang='ko'>번역된 이름</name>\n"
           "  <summary>" +
           summary + "</summary>\n  <summary xml:lang='de'>Übersetzt</summary>\n  <developer_name>" +
           developer +
           "</developer_name>\n  <description><p>Long text</p></description>\n"
           "  <categories><category>" +
           category +
           "</category></categories>\n  <releases>\n    <release version='0.9' date='2022-01-01'/>\n"
           "    <release version='" +
           version + "' timestamp='1700000000'/>\n  </releases>\n</component>\n";
}

struct FlatpakSpec {
    QString id;
    QByteArray desktop;  // the exported desktop entry; none when empty
    QByteArray metainfo; // files/share/metainfo/<id>.metainfo.xml; none when empty
    QByteArray icon;     // export/share/icons/hicolor/scalable/apps/<id>.svg; none when empty
    qint64 filesBytes = 0;
};

// installation/app/<id> with one active deployment; returns the deployed commit folder.
inline QString makeFlatpak(const QString& installation, const FlatpakSpec& spec) {
    const QString app = installation + "/app/" + spec.id;
    const QString commit = app + "/x86_64/stable/4f2a9c";
    if (!QDir().mkpath(commit + "/files/bin")) return {};
    QFile::link("x86_64/stable", app + "/current");
    QFile::link("4f2a9c", app + "/x86_64/stable/active");
    kt::writeFile(commit + "/metadata", "[Application]\nname=" + spec.id.toUtf8() +
                                            "\nruntime=org.freedesktop.Platform/x86_64/23.08\n");
    if (!spec.desktop.isEmpty())
        kt::writeFile(commit + "/export/share/applications/" + spec.id + ".desktop", spec.desktop);
    if (!spec.icon.isEmpty())
        kt::writeFile(commit + "/export/share/icons/hicolor/scalable/apps/" + spec.id + ".svg", spec.icon);
    if (!spec.metainfo.isEmpty())
        kt::writeFile(commit + "/files/share/metainfo/" + spec.id + ".metainfo.xml", spec.metainfo);
    if (spec.filesBytes > 0) kt::makeSizedFile(commit + "/files/bin/app", spec.filesBytes);
    return commit;
}

inline bool haveSquashfsTools() {
    return !QStandardPaths::findExecutable("mksquashfs").isEmpty() &&
           !QStandardPaths::findExecutable("unsquashfs").isEmpty();
}

// The squashfs starts here: a 64-byte ELF64 header, a 64-byte section, its 64-byte header.
inline constexpr qint64 appImageOffset = 192;

inline QByteArray elfStub() {
    QByteArray stub(int(appImageOffset), '\0');
    const auto put = [&](int at, quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            stub[at + i] = char((value >> (8 * i)) & 0xff);
    };
    stub.replace(0, 4,
                 "\x7f"
                 "ELF");
    stub[4] = 2; // 64-bit
    stub[5] = 1; // little-endian
    stub[6] = 1;
    stub.replace(8, 3, "AI\x02"); // the AppImage type 2 mark
    put(0x10, 2, 2);              // an executable
    put(0x12, 0x3e, 2);           // x86-64
    put(0x14, 1, 4);
    put(0x28, 128, 8); // the section header table
    put(0x34, 64, 2);
    put(0x3A, 64, 2); // one section header of 64 bytes
    put(0x3C, 1, 2);
    put(128 + 0x18, 64, 8); // the section: bytes 64 to 128
    put(128 + 0x20, 64, 8);
    return stub;
}

// path = the ELF stub followed by a squashfs of the folder appDir (mksquashfs, owners root).
inline bool makeAppImage(const QString& path, const QString& appDir) {
    QTemporaryDir work;
    const QString image = work.filePath("image.sqfs");
    QProcess mk;
    mk.start("mksquashfs", {appDir, image, "-quiet", "-noappend", "-all-root", "-no-progress", "-no-xattrs"});
    if (!mk.waitForFinished(60000) || mk.exitCode() != 0) return false;
    QFile squashfs(image);
    if (!squashfs.open(QIODevice::ReadOnly)) return false;
    if (!kt::writeFile(path, elfStub() + squashfs.readAll())) return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
}

// An AppDir as appimagetool packs one: the entry at the top is a link into usr/share, and so
// are the icon and .DirIcon.
inline bool makeAppDir(const QString& dir, const QString& id, const QByteArray& entry,
                       const QByteArray& icon) {
    const QString entryFile = "usr/share/applications/" + id + ".desktop";
    const QString iconFile = "usr/share/icons/hicolor/scalable/apps/" + id + ".svg";
    return kt::writeFile(dir + "/AppRun", "#!/bin/sh\nexit 0\n") &&
           kt::writeFile(dir + "/" + entryFile, entry) && kt::writeFile(dir + "/" + iconFile, icon) &&
           QFile::link(entryFile, dir + "/" + id + ".desktop") &&
           QFile::link(iconFile, dir + "/" + id + ".svg") && QFile::link(id + ".svg", dir + "/.DirIcon");
}

// A flatpak command in folder that writes its arguments, one a line, to folder/flatpak.args and
// ends with status (saying message on standard error when it fails).
inline bool makeFakeFlatpak(const QString& folder, int status = 0, const QByteArray& message = {}) {
    const QString path = folder + "/flatpak";
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
    if (!message.isEmpty()) script += "echo '" + message + "' >&2\n";
    script += "exit " + QByteArray::number(status) + "\n";
    return kt::writeFile(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

inline QStringList fakeFlatpakArgs(const QString& folder) {
    QFile f(folder + "/flatpak.args");
    if (!f.open(QIODevice::ReadOnly)) return {"(flatpak was not run)"};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// An English home (AppsHomeTest) whose PATH starts with home/bin, where a fake flatpak can be
// put, and whose XDG_DATA_HOME is home/.local/share.
class LinuxAppsTest : public AppsHomeTest {
    Q_OBJECT
protected:
    QString userFlatpak() const { return home->file(".local/share/flatpak"); }
    QString sysFlatpak() const { return home->file("SysFlatpak"); }
    QString bin() const { return home->file("bin"); }
    // Only the fixture's bin folder on PATH: no real flatpak is ever found.
    void onlyFixturePath() { qputenv("PATH", QFile::encodeName(bin())); }
protected slots:
    void init() {
        AppsHomeTest::init();
        oldPath_ = qgetenv("PATH");
        oldDataHome_ = qgetenv("XDG_DATA_HOME");
        QDir().mkpath(bin());
        qputenv("PATH", QFile::encodeName(bin()) + ":" + oldPath_);
        // The desktop entries the platform's app lookup reads are the test home's, not the real one's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->file(".local/share")));
    }
    void cleanup() {
        qputenv("PATH", oldPath_);
        if (oldDataHome_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldDataHome_);
        AppsHomeTest::cleanup();
    }

private:
    QByteArray oldPath_;
    QByteArray oldDataHome_;
};

} // namespace ut
