#pragma once
// Flatpak installations (the Linux stand-in for app bundles in /Applications): the apps deployed
// in one, what their exported desktop entry and metainfo file tell, the app's own data folder,
// and the command line that uninstalls one. Read from the files only; flatpak itself is run by
// the caller, through the tool runner.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::platform {

// The user's installation: home/.local/share/flatpak.
QString userFlatpakInstallation(const QString& home);
// The system's installation: /var/lib/flatpak unless a test points it at a fixture tree.
QString systemFlatpakInstallation();
void setSystemFlatpakInstallation(const QString& dir);
// The app's own data, cache and config folder: home/.var/app/<id>.
QString flatpakDataFolder(const QString& home, const QString& id);

// An application id as flatpak names apps, narrowed to what is safe in a path and as a command
// argument: ASCII letters, digits, "-" and ".", two or more elements, each starting with a letter
// (so it never reads as an option).
bool isFlatpakAppId(const QString& id);

struct FlatpakApp {
    QString id;
    QString deployment;  // installation/app/<id>
    QString name;        // the exported desktop entry's Name; else the metainfo name; else the id
    QString iconFile;    // the exported icon for the entry's Icon, best for 64 pixels; may be empty
    QString version;     // the newest release of the metainfo file
    QString developer;   // the metainfo's developer name
    QString summary;     // the metainfo's summary, else the entry's Comment
    QString genericName; // the entry's GenericName
    QString metainfoName;
    QStringList categories;           // the metainfo's, else the entry's Categories
    std::optional<QDateTime> added;   // when the app's folder was made (its first install)
    std::optional<QDateTime> updated; // when the active deployment was made (its last update)
};

// The apps of an installation: every installation/app/<id> folder (a real folder, not a link)
// whose active deployment lies inside it and has a metadata file naming that id as an
// application. In code-point order of the ids; ids that fail isFlatpakAppId are left out.
QList<FlatpakApp> flatpakApps(const QString& installation);

// The flatpak program on PATH; empty when there is none.
QString flatpakProgram();
// The arguments of `flatpak uninstall` for one app of the user's or the system's installation;
// empty for an id that fails isFlatpakAppId. The app's data folder is left alone.
QStringList flatpakUninstallArguments(const QString& id, bool systemWide);

} // namespace kv::platform
