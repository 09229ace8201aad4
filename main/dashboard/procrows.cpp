#include "dashboard/procrows.h"

#include "core/culprits.h"
#include "core/endprocess.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/levels.h"

#include <algorithm>

namespace kv {

QHash<QString, QList<DashProc>> procsByCulprit(const Snapshot& snapshot) {
    QHash<QString, QList<DashProc>> result;
    CountedLabels labelOf;
    for (const ProcInfo& proc : snapshot.procs) {
        const QString label = labelOf(proc);
        const qsizetype appEnd = proc.comm.indexOf(u".app/");
        const std::optional<InstalledApp> installed = appEnd < 0 ? installedAppOf(proc.comm) : std::nullopt;
        DashProc row;
        row.pid = proc.pid;
        row.name = lastPathComponent(proc.comm);
        // The app that holds the executable: the outermost bundle on the path, or the installed app.
        row.owner = appEnd >= 0 ? lastPathComponent(proc.comm.left(appEnd))
                    : installed ? installed->name
                                : QString();
        row.comm = proc.comm;
        row.bytes = proc.memBytes();
        row.canQuit = !isProtectedProcess(proc.pid, proc.comm);
        row.startTicks = proc.startTicks;
        result[label].append(std::move(row));
    }
    for (QList<DashProc>& list : result) {
        std::stable_sort(list.begin(), list.end(),
                         [](const DashProc& a, const DashProc& b) { return a.bytes > b.bytes; });
        if (list.size() > maxProcsPerRow) list.resize(maxProcsPerRow);
    }
    return result;
}

} // namespace kv
