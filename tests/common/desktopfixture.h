#pragma once
// A Linux desktop in a temporary folder: installed apps (a distribution package reached through a
// link in /usr/bin, Chrome under /opt, VS Code, a Flatpak and a Snap, Chromium started by a
// launcher script, two terminals, LibreOffice's family of entries, Xfce's settings dialogs) with
// their desktop entries and icons, and a /proc tree whose processes run them. While it lives the
// app lookups, the /proc readers and XDG_DATA_DIRS point into it.
#include "platform/apps.h"
#include "platform/procfs.h"
#include "testutil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kt {

// What a fixture process may have besides its program and size.
struct ProcessExtra {
    // The cgroup of its app below the user's app.slice (app-org.gnome.Terminal.slice/
    // vte-spawn-1.scope); empty: the login session's scope, as an X session's programs have.
    QByteArray unit;
    qint64 sharedBytes = 0; // of its resident size, the file-backed and shared pages
    QByteArray kernelName;  // empty: the exe's file name

    static ProcessExtra inUnit(const QByteArray& unit) {
        ProcessExtra e;
        e.unit = unit;
        return e;
    }
    static ProcessExtra named(const QByteArray& kernelName) {
        ProcessExtra e;
        e.kernelName = kernelName;
        return e;
    }
};

class DesktopFixture {
public:
    static constexpr qint64 MB = 1024 * 1024;

    DesktopFixture() : dir_(QDir::tempPath() + "/kelvrin-desktop-XXXXXX") {
        oldDataDirs_ = qgetenv("XDG_DATA_DIRS");
        oldProc_ = kv::platform::procRoot();
        const QString r = root();
        // Programs and the links the desktop entries name.
        exe("/usr/lib/firefox/firefox");
        link("../lib/firefox/firefox", "/usr/bin/firefox");
        exe("/opt/google/chrome/chrome");
        exe("/opt/google/chrome/chrome_crashpad_handler");
        exe("/opt/google/chrome/google-chrome");
        link("../../opt/google/chrome/google-chrome", "/usr/bin/google-chrome-stable");
        exe("/usr/share/code/code");
        exe("/usr/share/code/bin/code");
        link("../share/code/bin/code", "/usr/bin/code");
        exe("/usr/bin/python3");
        exe("/usr/bin/gnome-shell");
        exe("/var/lib/flatpak/app/org.gimp.GIMP/current/active/files/bin/gimp-2.10");
        exe("/usr/bin/chromium"); // Debian's launcher script for /usr/lib/chromium/chromium
        exe("/usr/lib/chromium/chromium");
        exe("/usr/lib/chromium/chrome_crashpad_handler");
        exe("/usr/bin/xfce4-terminal");
        exe("/usr/bin/xfce4-panel");
        exe("/usr/bin/gnome-terminal");
        exe("/usr/libexec/gnome-terminal-server");
        exe("/usr/lib/libreoffice/program/soffice");
        link("../lib/libreoffice/program/soffice", "/usr/bin/libreoffice");

        // The desktop entries: a system data folder, the Flatpak exports and Snap's folder.
        entry("/usr/share/applications/firefox.desktop", "Firefox", "firefox", "/usr/bin/firefox %u");
        entry("/usr/share/applications/google-chrome.desktop", "Google Chrome", "google-chrome",
              "/usr/bin/google-chrome-stable %U");
        entry("/usr/share/applications/code.desktop", "Visual Studio Code", "vscode",
              "code --unity-launch %F");
        // A script run by python3 is no reason to call every python3 IDLE.
        entry("/usr/share/applications/idle.desktop", "IDLE", "idle",
              "/usr/bin/python3 /usr/share/idle/idle.py");
        entry("/usr/share/applications/org.gnome.Shell.desktop", "GNOME Shell", "gnome-shell",
              "/usr/bin/gnome-shell", "NoDisplay=true\n");
        entry("/var/lib/flatpak/exports/share/applications/org.gimp.GIMP.desktop",
              "GNU Image Manipulation Program", "org.gimp.GIMP",
              "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=gimp-2.10 --file-forwarding "
              "org.gimp.GIMP @@ %F @@",
              "X-Flatpak=org.gimp.GIMP\n");
        entry("/var/lib/snapd/desktop/applications/spotify_spotify.desktop", "Spotify", "spotify",
              "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/spotify_spotify.desktop "
              "/snap/bin/spotify %U",
              "X-SnapInstanceName=spotify\n");
        // Each is read first from its folder (file names in order): the settings dialog before
        // the terminal it belongs to, Calc before LibreOffice's start centre.
        entry("/usr/share/applications/xfce4-terminal-settings.desktop", "Xfce Terminal Settings",
              "org.xfce.terminal-settings", "xfce4-terminal --preferences",
              "Categories=Settings;X-XFCE-SettingsDialog;X-XFCE-PersonalSettings;GTK;\n");
        entry("/usr/share/applications/xfce4-terminal.desktop", "Xfce Terminal", "org.xfce.terminal",
              "xfce4-terminal", "Categories=GTK;System;TerminalEmulator;\n");
        entry("/usr/share/applications/panel-preferences.desktop", "Panel", "org.xfce.panel",
              "xfce4-panel --preferences",
              "Categories=XFCE;GTK;Settings;DesktopSettings;X-XFCE-SettingsDialog;\n");
        entry("/usr/share/applications/chromium.desktop", "Chromium", "chromium", "/usr/bin/chromium %U");
        entry("/usr/share/applications/org.gnome.Terminal.desktop", "Terminal", "org.gnome.Terminal",
              "gnome-terminal --window");
        entry("/usr/share/applications/libreoffice-calc.desktop", "LibreOffice Calc", "libreoffice-calc",
              "libreoffice --calc %U");
        entry("/usr/share/applications/libreoffice-startcenter.desktop", "LibreOffice",
              "libreoffice-startcenter", "libreoffice %U");
        icon("/usr/share/icons/hicolor/48x48/apps/firefox.svg", "#e66000", "#ffcb00");
        icon("/usr/share/icons/hicolor/48x48/apps/chromium.svg", "#1a73e8", "#8ab4f8");
        icon("/usr/share/icons/hicolor/48x48/apps/org.gnome.Terminal.svg", "#241f31", "#9a9996");
        icon("/usr/share/icons/hicolor/48x48/apps/org.xfce.terminal.svg", "#2e3436", "#73d216");
        icon("/usr/share/icons/hicolor/48x48/apps/google-chrome.svg", "#db4437", "#0f9d58");
        icon("/usr/share/icons/hicolor/48x48/apps/vscode.svg", "#0065a9", "#3fa9f5");
        icon("/var/lib/flatpak/exports/share/icons/hicolor/48x48/apps/org.gimp.GIMP.svg", "#5c5543",
             "#f7a30b");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(r + "/usr/share:" + r + "/var/lib/flatpak/exports/share:" +
                                                   r + "/var/lib/snapd/desktop"));
        kv::platform::setAppsRoot(r);
    }
    ~DesktopFixture() {
        kv::platform::setAppsRoot(QString());
        kv::platform::setProcRoot(oldProc_);
        if (oldDataDirs_.isNull())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", oldDataDirs_);
    }
    DesktopFixture(const DesktopFixture&) = delete;
    DesktopFixture& operator=(const DesktopFixture&) = delete;

    QString root() const { return dir_.path(); }

    using Extra = ProcessExtra;
    // One process of the fixture /proc: its exe link names the program as the kernel resolved it.
    void process(qint32 pid, const QString& exe, qint64 rssBytes, const QByteArray& cmdline = {},
                 qint32 ppid = 1, const Extra& extra = {}) {
        const QString dir = procDir() + "/" + QString::number(pid);
        const QByteArray name = extra.kernelName.isEmpty()
                                    ? QFile::encodeName(exe.mid(exe.lastIndexOf('/') + 1)).left(15)
                                    : extra.kernelName;
        const QByteArray stat = QByteArray::number(pid) + " (" + name + ") S " + QByteArray::number(ppid) +
                                " " + QByteArray::number(pid) +
                                " 0 0 -1 4194560 0 0 0 0 100 20 0 0 20 0 1 0 1000 100000000 " +
                                QByteArray::number(rssBytes / 4096) + " 0\n";
        writeFile(dir + "/stat", stat);
        writeFile(dir + "/statm", "25000 " + QByteArray::number(rssBytes / 4096) + " " +
                                      QByteArray::number(extra.sharedBytes / 4096) + " 100 0 2000 0\n");
        writeFile(dir + "/cmdline", cmdline.isEmpty() ? QFile::encodeName(exe) + '\0' : cmdline);
        writeFile(dir + "/cgroup",
                  extra.unit.isEmpty()
                      ? QByteArray("0::/user.slice/user-1000.slice/session-2.scope\n")
                      : "0::/user.slice/user-1000.slice/user@1000.service/app.slice/" + extra.unit + "\n");
        QFile::link(exe, dir + "/exe");
    }
    // Points the /proc readers at the fixture processes.
    void useProc() {
        writeFile(procDir() + "/uptime", "10000.00 20000.00\n");
        writeFile(procDir() + "/meminfo", "MemTotal:       16384000 kB\nMemAvailable:    8192000 kB\n"
                                          "SwapTotal:       2097152 kB\nSwapFree:        2097152 kB\n"
                                          "SUnreclaim:       204800 kB\n");
        kv::platform::setProcRoot(procDir());
    }

private:
    QString procDir() const { return root() + "/proc"; }
    void exe(const QString& path) {
        writeFile(root() + path, "#!/bin/sh\n");
        QFile::setPermissions(root() + path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void link(const QString& target, const QString& path) {
        QDir().mkpath(QFileInfo(root() + path).path());
        QFile::link(target, root() + path);
    }
    void entry(const QString& path, const QByteArray& name, const QByteArray& icon, const QByteArray& exec,
               const QByteArray& extra = {}) {
        writeFile(root() + path, "[Desktop Entry]\nType=Application\nName=" + name + "\nName[ko]=" + name +
                                     " (ko)\nIcon=" + icon + "\nExec=" + exec + "\n" + extra +
                                     "\n[Desktop Action new-window]\nName=New Window\nExec=/bin/false\n");
    }
    void icon(const QString& path, const QByteArray& outer, const QByteArray& inner) {
        writeFile(root() + path, "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>"
                                 "<circle cx='24' cy='24' r='22' fill='" +
                                     outer +
                                     "'/>"
                                     "<circle cx='24' cy='24' r='10' fill='" +
                                     inner + "'/></svg>");
    }

    QTemporaryDir dir_;
    QByteArray oldDataDirs_;
    QString oldProc_;
};

} // namespace kt
