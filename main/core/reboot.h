#pragma once
// Whether a reboot is really needed: only for memory no application can give back.
#include "core/types.h"

#include <QStringList>
#include <optional>

namespace kv {

struct RebootAdvice {
    bool need = false;
    QStringList lines; // the verdict, then one line per reason; Korean in every UI language
};

struct SystemProcess {
    QString name; // the executable's last path component
    double bytes = 0;
    bool displayServer = false; // found listening on the session's display socket
};

// The three biggest system processes of the snapshot that only a reboot (or the end of the
// session) frees, biggest first: under /System/ or kernel_task (the Mac's places, outside app and
// XPC bundles), the session's display server or compositor, and the kernel's unreclaimable memory.
QList<SystemProcess> systemProcesses(const Snapshot& snapshot);
// The percentage of swap freed by the newest memory cleanup, when it is less than an hour old.
std::optional<double> lastMemoryCleanupSwapDrop();
// daysSinceBoot is absent when the boot time is unknown.
RebootAdvice rebootAdvice(const QList<SystemProcess>& processes, std::optional<double> swapDrop,
                          std::optional<double> daysSinceBoot, double swapUsed, double physicalMemory);
// The advice for a snapshot, with the history file, the boot time and the physical memory.
RebootAdvice rebootAdvice(const Snapshot& snapshot);

} // namespace kv
