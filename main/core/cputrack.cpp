/*
 * Decides which build tools have been idle long enough, from repeated process lists.
 * updateCpuTracks is to be called with each new list and keeps, per pid, when CPU time last rose
 * noticeably; isIdle judges one process by that track. idleBuildTools combines this with the
 * parent links, so a tool is chosen only when it, its descendants and the build tools above it are
 * all quiet.
 */
#include "core/cputrack.h"

#include "core/groups.h"

#include <cmath>

namespace kv {
namespace {

using ChildMap = QHash<qint32, QList<qint32>>;
using RecordMap = QHash<qint32, const ProcInfo*>;

ChildMap childMap(const QList<ProcInfo>& procs) {
    ChildMap children;
    for (const ProcInfo& proc : procs)
        children[proc.ppid].append(proc.pid);
    return children;
}

// The map points into procs, so the list must outlive it and stay unchanged.
RecordMap recordMap(const QList<ProcInfo>& procs) {
    RecordMap records;
    for (const ProcInfo& proc : procs)
        if (!records.contains(proc.pid)) // the first record wins
            records.insert(proc.pid, &proc);
    return records;
}

// Walks down with a stack instead of recursion. The result set doubles as the visited set, so
// duplicate records or a loop in the parent links cannot keep it running.
QSet<qint32> descendantsIn(qint32 pid, const ChildMap& children) {
    QSet<qint32> result;
    QList<qint32> stack{pid};
    while (!stack.isEmpty()) {
        const qint32 current = stack.takeLast();
        const auto it = children.constFind(current);
        if (it == children.constEnd()) continue;
        for (const qint32 child : *it) {
            if (result.contains(child)) continue;
            result.insert(child);
            stack.append(child);
        }
    }
    return result;
}

std::optional<CpuTrack> trackOf(const TrackTable& tracks, qint32 pid) {
    const auto it = tracks.constFind(pid);
    if (it == tracks.constEnd()) return std::nullopt;
    return *it;
}

bool idleByTrack(const ProcInfo& proc, const TrackTable& tracks, double now, double idle) {
    return isIdle(proc, trackOf(tracks, proc.pid), now, idle);
}

// Every listed descendant of pid is idle (one without a track is not).
bool descendantsIdle(qint32 pid, const ChildMap& children, const RecordMap& records, const TrackTable& tracks,
                     double now, double idle) {
    // A descendant without a record in the list is passed over, as there is nothing to judge it
    // by.
    for (const qint32 d : descendantsIn(pid, children)) {
        const auto it = records.constFind(d);
        if (it != records.constEnd() && !idleByTrack(**it, tracks, now, idle)) return false;
    }
    return true;
}

QList<qint32> ancestorsIn(qint32 pid, const RecordMap& records) {
    QList<qint32> result;
    QSet<qint32> seen;
    qint32 current = pid;
    for (;;) {
        const auto it = records.constFind(current);
        if (it == records.constEnd()) break;
        const qint32 parent = (*it)->ppid;
        // The climb stops below pid 2, so init is never an ancestor here, and at a parent already
        // seen, which ends a loop.
        if (parent < 2 || seen.contains(parent)) break;
        result.append(parent);
        seen.insert(parent);
        current = parent;
    }
    return result;
}

} // namespace

bool needsCpuHistory(const QString& comm, const QString& args) {
    return devToolNames().contains(lastPathComponent(comm)) || isGradleCommandLine(args);
}

void updateCpuTracks(TrackTable& tracks, const QList<ProcInfo>& procs, double now) {
    QSet<qint32> listed;
    listed.reserve(procs.size());
    for (const ProcInfo& proc : procs) {
        listed.insert(proc.pid);
        // The start time identifies a process beyond its pid: age 100 at time 1000 and age 130 at
        // 1030 both give 900. Up to 60 seconds of drift still count as the same process.
        const double key = now - double(proc.ageSec);
        const auto it = tracks.find(proc.pid);
        if (it != tracks.end() && std::abs(it->startKey - key) <= 60) {
            // The base moves only when the rise passes 0.5 seconds, so slow use adds up: at 0.2
            // per update the third one reaches 0.6 and counts as activity.
            if (proc.cpuSec - it->baseCpu > 0.5) {
                it->changedAt = now;
                it->baseCpu = proc.cpuSec;
            }
            continue;
        }
        // New process, or its pid was reused by a later one.
        tracks.insert(proc.pid, CpuTrack{now, now, proc.cpuSec, key});
    }
    // Tracks of processes no longer listed are dropped, so the table does not grow; erase returns
    // the next entry, hence no step in that branch.
    for (auto it = tracks.begin(); it != tracks.end();) {
        if (listed.contains(it.key()))
            ++it;
        else
            it = tracks.erase(it);
    }
}

bool isIdle(const ProcInfo& proc, const std::optional<CpuTrack>& track, double now, double idle) {
    // A process younger than the idle time cannot have been idle that long, and one without a
    // track is never called idle.
    if (double(proc.ageSec) < idle || !track) return false;
    if (now - track->changedAt >= idle) return true;
    // A process not seen working since tracking began may be judged by its lifetime average,
    // without waiting out the idle time: 60 CPU seconds in 36000 is about 0.0017 and idle, 80 is
    // about 0.0022 and not.
    return track->changedAt <= track->firstSeen && proc.cpuSec / double(proc.ageSec) < 0.002;
}

QSet<qint32> descendantPids(qint32 pid, const QList<ProcInfo>& procs) {
    return descendantsIn(pid, childMap(procs));
}

QList<qint32> ancestorPids(qint32 pid, const QList<ProcInfo>& procs) {
    return ancestorsIn(pid, recordMap(procs));
}

QList<ProcInfo> idleBuildTools(const QList<ProcInfo>& procs, const TrackTable& tracks,
                               const QList<qint32>& protectedPids, double now, double idle) {
    const ChildMap children = childMap(procs);
    const RecordMap records = recordMap(procs);
    QSet<qint32> protectedSet;
    // Protection extends to everything running below a protected pid, even if that pid itself is
    // not in the list.
    for (const qint32 pid : protectedPids) {
        protectedSet.insert(pid);
        protectedSet.unite(descendantsIn(pid, children));
    }

    const QSet<QString>& idleNames = idleToolNames();
    const QSet<QString>& buildNames = devToolNames();
    QList<ProcInfo> chosen;
    for (const ProcInfo& proc : procs) {
        if (!idleNames.contains(lastPathComponent(proc.comm)) || protectedSet.contains(proc.pid)) continue;
        if (!idleByTrack(proc, tracks, now, idle) ||
            !descendantsIdle(proc.pid, children, records, tracks, now, idle))
            continue;
        // A build tool above it that is still at work (itself or any of its children) keeps it.
        bool busyAbove = false;
        // The list of ancestors can end with a parent that has no record, so each one is looked up
        // again and skipped if absent.
        for (const qint32 ancestor : ancestorsIn(proc.pid, records)) {
            const auto it = records.constFind(ancestor);
            if (it == records.constEnd() || !buildNames.contains(lastPathComponent((*it)->comm))) continue;
            if (!idleByTrack(**it, tracks, now, idle) ||
                !descendantsIdle(ancestor, children, records, tracks, now, idle)) {
                // One busy build tool is enough. Its other children count too, so an idle helper
                // stays while a sibling under the same tool is working.
                busyAbove = true;
                break;
            }
        }
        if (!busyAbove) chosen.append(proc);
    }
    return chosen;
}

} // namespace kv
