#pragma once
// The lines the command-line modes print, built so that names from outside stay plain text.
#include "core/types.h"

#include <QString>
#include <QStringList>

namespace kv {

// The snapshot lines of --snapshot: level, swap, disk, one line per group, the build queue.
QStringList snapshotLines(const Snapshot& s);
// A line as printed: control characters (line breaks, escape sequences) shown escaped, so a name
// from outside can neither break the line nor steer the terminal.
QString printableLine(const QString& line);
// The state before or after a command-line cleanup.
QString cliStateLine(const Snapshot& s);

} // namespace kv
