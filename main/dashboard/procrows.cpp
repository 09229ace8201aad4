#include "dashboard/procrows.h"

#include "core/culprits.h"
#include "core/endprocess.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/levels.h"
#include "platform/displayserver.h"

#include <algorithm>

namespace kv {

QHash<QString, QList<DashProc>> procsByCulprit(const Snapshot& snapshot) {
    // Grouped and cut first, so the per-process facts below are looked up only for the rows
    // shown (a crowded machine has thousands of processes, a row shows at most maxProcsPerRow).
    QHash<QString, QList<const ProcInfo*>> byLabel;
    CountedLabels labelOf;
    for (const ProcInfo& proc : snapshot.procs)
        byLabel[labelOf(proc)].append(&proc);
    QHash<QString, QList<DashProc>> result;
    result.reserve(byLabel.size());
    const QSet<qint32> displayServers = platform::sessionDisplayServers();
    for (auto it = byLabel.begin(); it != byLabel.end(); ++it) {
        QList<const ProcInfo*>& list = it.value();
        std::stable_sort(list.begin(), list.end(),
                         [](const ProcInfo* a, const ProcInfo* b) { return a->memBytes() > b->memBytes(); });
        if (list.size() > maxProcsPerRow) list.resize(maxProcsPerRow);
        QList<DashProc>& rows = result[it.key()];
        rows.reserve(list.size());
        for (const ProcInfo* proc : std::as_const(list)) {
            const qsizetype appEnd = proc->comm.indexOf(u".app/");
            const std::optional<InstalledApp> installed =
                appEnd < 0 ? installedAppOf(proc->comm, proc->appUnit) : std::nullopt;
            DashProc row;
            row.pid = proc->pid;
            row.name = lastPathComponent(proc->comm);
            // The app that holds the executable: the outermost bundle on the path, or the installed app.
            row.owner = appEnd >= 0 ? lastPathComponent(proc->comm.left(appEnd))
                        : installed ? installed->name
                                    : QString();
            row.comm = proc->comm;
            row.bytes = proc->memBytes();
            row.canQuit = !isProtectedProcess(proc->pid, proc->comm, displayServers);
            row.startTicks = proc->startTicks;
            rows.append(std::move(row));
        }
    }
    return result;
}

} // namespace kv
