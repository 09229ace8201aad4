#pragma once
// Taking a Snapshot: full (process list) or light (kernel counters, disk, build queue).
#include "core/types.h"

#include <QPair>

namespace kv {

// previous absent: a full sample that updates tracks and stores a copy of them in the result;
// present: a light sample from a copy of previous that leaves tracks alone.
// top: whether this full sample may refresh the footprint cache (at most every 90 seconds).
//
// The sampling state shared by every caller (footprint cache, time of the last footprint run,
// swap-out samples) sits behind one process-wide lock, and sample holds it for its whole run.
// So two samples never overlap, and a tracks table handed to sample is only ever changed by one
// of them at a time: the work queue and the main thread may share one table.
Snapshot sample(TrackTable& tracks, const std::optional<Snapshot>& previous, bool top);

namespace SwapRate {
// Records (now, bytes) and gives the bytes swapped out over at most the last 330 seconds.
double recent(double now, double bytes);
// The stored (time, cumulative bytes) pairs, oldest first.
QList<QPair<double, double>> samples();
void resetForTest();
} // namespace SwapRate

double compressedBytes();
double swapoutBytes(); // cumulative since boot
double bootTime();     // seconds since 1970
double physicalMemory();

// Empties the footprint cache and the swap-out samples and forgets the last footprint run.
void resetSamplingStateForTest();

} // namespace kv
