#pragma once
// The Linux sources of the kernel's memory, swap and process figures: /proc (or a fixture tree
// that tests point it at) read once per sample.
#include <QString>
#include <optional>

namespace kv::platform {

// The /proc root every reader uses; "/proc" unless a test points it at a fixture tree.
QString procRoot();
void setProcRoot(const QString& root);

// What tells one process instance from a later one with the same pid.
struct ProcIdentity {
    QString exe;           // the executable path, as the process list's comm gives it
    qint64 startTicks = 0; // start time in clock ticks since boot (/proc/[pid]/stat field 22)
};
// Absent when the process does not exist (or cannot be read at all).
std::optional<ProcIdentity> processIdentity(qint32 pid);

} // namespace kv::platform
