#pragma once
// The installed applications of the desktop, from their XDG desktop entries: which app an
// executable belongs to, under what name and icon, and where the app is installed. This is what
// an app bundle tells on the Mac: a path inside Foo.app belongs to Foo.
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::platform {

struct DesktopApp {
    QString id;     // the desktop file id without ".desktop", e.g. "firefox" or "org.gimp.GIMP"
    QString name;   // the entry's Name, untranslated
    QString icon;   // the entry's Icon: a theme icon name or an absolute file
    QString folder; // the install folder; the executable itself for a program in a shared bin folder
    QString entry;  // the .desktop file the app was read from
};

// The folders whose applications/ subfolders hold the desktop entries, most important first:
// $XDG_DATA_HOME (~/.local/share), $XDG_DATA_DIRS (/usr/local/share:/usr/share), then the Flatpak
// exports (user and system) and Snap's desktop folder when they are not among them.
QStringList applicationDataDirs();

// The app an executable path belongs to: the app whose main program it is, or a helper below an
// app's install folder. Interpreters and shells (python3, node, bash, java) are never an app by
// themselves, only as helpers inside an app's folder. The entries are read on first use and
// again only when one of their folders changes.
std::optional<DesktopApp> appForExecutable(const QString& exe);
// The app the desktop started a process for, from the systemd unit or slice it put the process
// in (ProcEntry::appUnit): app-[<launcher>-]<desktop id>[-<n>].scope, …[@<n>].service or
// app-<desktop id>.slice. Absent when the unit names no installed app.
std::optional<DesktopApp> appForUnit(const QString& unit);
// The app installed at folder (as appForExecutable gives it).
std::optional<DesktopApp> appAtFolder(const QString& folder);

// An image file for an app's icon (absolute Icon, else the hicolor theme and pixmaps of the data
// folders), the closest to size pixels; empty when none is found.
QString iconFile(const DesktopApp& app, int size);

// The folder the programs named in desktop entries are looked up under; empty (the real file
// system) unless a test points it at a fixture tree.
void setAppsRoot(const QString& root);

// Whether name is an interpreter or a shell: a program that runs other programs' code.
bool isInterpreterName(const QString& name);

} // namespace kv::platform
