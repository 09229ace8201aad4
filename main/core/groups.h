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
Classification classifyProcess(const QString& comm, const QString& args);
QString appDisplayName(const QString& comm);
// The row title of a group; empty for Group::other.
QString groupRowTitle(Group group);
std::optional<Group> groupFromRaw(int raw);
QList<GroupRow> groupRows(const QList<ProcInfo>& procs, int otherCount = 5);

const QSet<QString>& devToolNames();
const QSet<QString>& idleToolNames();
const QHash<QString, QString>& friendlyProcessNames();

} // namespace kv
