#pragma once
// CPU tracks between full samples, idleness and process trees.
#include "core/types.h"

#include <QSet>

namespace kv {

inline constexpr double idleEndThreshold = 7200;

// Whether the rules read a process's CPU history: the build and test tools (the idle rule, the
// simulator plan) and the Gradle daemons (their plan). The idle rule reads the processes below a
// build tool too; the sample takes theirs with them. The CPU time of every other process may be
// that of an earlier sample.
bool needsCpuHistory(const QString& comm, const QString& args);
void updateCpuTracks(TrackTable& tracks, const QList<ProcInfo>& procs, double now);
bool isIdle(const ProcInfo& proc, const std::optional<CpuTrack>& track, double now,
            double idle = idleEndThreshold);
QSet<qint32> descendantPids(qint32 pid, const QList<ProcInfo>& procs);
QList<qint32> ancestorPids(qint32 pid, const QList<ProcInfo>& procs);
QList<ProcInfo> idleBuildTools(const QList<ProcInfo>& procs, const TrackTable& tracks,
                               const QList<qint32>& protectedPids, double now,
                               double idle = idleEndThreshold);

} // namespace kv
