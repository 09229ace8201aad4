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
QString culpritName(const QString& comm, const QString& args);
CulpritList culprits(const Snapshot& snapshot);
QString culpritTip(const QString& label);

} // namespace kv
