#pragma once
// Process groups, readable program names and the group rows of a process list.
#include "core/types.h"

#include <QSet>

namespace kv {

QString lastPathComponent(const QString& path);

struct Classification {
    Group group = Group::other;
    QString name; // the display name, for Group::other only
};
// What a process's classification depends on: its executable, its command line and its app's
// unit. Processes with the same key are classified alike, so one listing classifies each program
// once.
QString programKey(const ProcInfo& proc);
// Whether a command line runs a Gradle (or Kotlin compile) daemon.
bool isGradleCommandLine(const QString& args);
// appUnit (ProcInfo::appUnit) names the app of a process whose executable names none.
Classification classifyProcess(const QString& comm, const QString& args, const QString& appUnit = {});
QString appDisplayName(const QString& comm, const QString& appUnit = {});
// The row title of a group; empty for Group::other.
QString groupRowTitle(Group group);
std::optional<Group> groupFromRaw(int raw);
QList<GroupRow> groupRows(const QList<ProcInfo>& procs, int otherCount = 5);

// Where a family of programs is installed: the Mac's bundle paths and the Linux places beside them
// (path fragments, installed app names from the desktop entries, executable names).
struct InstallPlace {
    QString key;
    QStringList macPaths;
    QStringList linuxPaths;
    QStringList linuxApps;
    QStringList linuxNames;
};
// The table: "chrome", "android", "claude", "docker", "vscode", "cursor", "codex".
const QList<InstallPlace>& installPlaces();
// Whether the executable comm (its last component name) lies in the place of key.
bool isInPlace(const QString& key, const QString& comm, const QString& name, const QString& appUnit = {});

// The installed app an executable belongs to on this desktop (its desktop entry): name and
// install folder; for an executable that belongs to none, the app whose unit the desktop started
// the process in (a program run by an app keeps the name of the app whose program it is). Absent
// for a path inside a Mac app bundle, which names its app itself.
struct InstalledApp {
    QString name;
    QString folder;
};
std::optional<InstalledApp> installedAppOf(const QString& comm, const QString& appUnit = {});
// The app's path for the dashboard's icon: the outermost bundle or the installed app's folder.
QString appPathOf(const QString& comm, const QString& appUnit = {});

const QSet<QString>& devToolNames();
const QSet<QString>& idleToolNames();
const QHash<QString, QString>& friendlyProcessNames();

} // namespace kv
