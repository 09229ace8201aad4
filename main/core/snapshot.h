#pragma once
// Taking a Snapshot: full (process list) or light (kernel counters, disk, build queue).
#include "core/types.h"

namespace kv {

// previous absent: a full sample updating tracks; present: a light sample from a copy of it.
Snapshot sample(TrackTable& tracks, const std::optional<Snapshot>& previous, bool top);

namespace SwapRate {
double recent(double now, double bytes);
void resetForTest();
} // namespace SwapRate

double compressedBytes();
double swapoutBytes();
double bootTime();
double physicalMemory();

// The sampling state shared by every caller of sample (footprint cache, last top run, swap-out
// samples) is guarded by this one lock; callers that also share a tracks table hold it across
// the call through SamplingLock.
void resetSamplingStateForTest();

} // namespace kv
