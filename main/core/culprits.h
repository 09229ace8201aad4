#pragma once
// Memory users as the user would name them.
#include "core/types.h"

namespace kv {

struct CulpritList {
    QList<Culprit> list;              // largest first
    QHash<QString, QString> appPaths; // label -> app bundle path
};

const QStringList& devServerMarkers();
const QStringList& knownCulpritLabels();
const QStringList& appPathLabels();

bool isDevServer(const QString& args);
// appUnit: the process's ProcInfo::appUnit, which names its app where the executable names none.
QString culpritName(const QString& comm, const QString& args, const QString& appUnit = {});
CulpritList culprits(const Snapshot& snapshot);
// The label a process is counted under in the culprit list: culpritName, or the background
// programs' label for an unnamed program outside any app. Processes of one listing that share an
// executable and a command line (a browser's helpers, a pool of workers) are classified once.
class CountedLabels {
public:
    QString operator()(const ProcInfo& proc);

private:
    QHash<QString, QString> byProgram_;
};
QString culpritTip(const QString& label);

} // namespace kv
