#pragma once
// CPU tracks between full samples, idleness and process trees.
#include "core/types.h"

#include <QSet>

namespace kv {

inline constexpr double idleEndThreshold = 7200;

void updateCpuTracks(TrackTable& tracks, const QList<ProcInfo>& procs, double now);
bool isIdle(const ProcInfo& proc, const std::optional<CpuTrack>& track, double now,
            double idle = idleEndThreshold);
QSet<qint32> descendantPids(qint32 pid, const QList<ProcInfo>& procs);
QList<qint32> ancestorPids(qint32 pid, const QList<ProcInfo>& procs);
QList<ProcInfo> idleBuildTools(const QList<ProcInfo>& procs, const TrackTable& tracks,
                               const QList<qint32>& protectedPids, double now,
                               double idle = idleEndThreshold);

} // namespace kv
