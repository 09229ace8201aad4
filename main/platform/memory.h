#pragma once
// Memory, swap and boot figures from /proc (and the zram devices under /sys): the kernel's
// counters the rest of the program rates.
#include <QString>
#include <optional>

namespace kv::platform {

// The memory-pressure level in the kernel's three steps: 1 normal, 2 warning, 4 critical.
// The build-queue command file (heavy.sh) measures the same way with the same numbers, so a job
// waits exactly while the program shows red: keep the two in step.
//  - PSI: the "some avg10" figure of /proc/pressure/memory, the share of the last ten seconds in
//    which at least one task waited for memory, in percent.
//  - MemAvailable as a percentage of MemTotal (/proc/meminfo).
// The level is the worse of the two; without PSI, MemAvailable alone decides.
inline constexpr double psiWarnSomeAvg10 = 10;     // percent stalled: warning from here
inline constexpr double psiCriticalSomeAvg10 = 40; // percent stalled: critical from here
inline constexpr double availableWarnPct = 10;     // percent of memory available: warning below
inline constexpr double availableCriticalPct = 5;  // percent of memory available: critical below
inline constexpr qint64 pressureNormal = 1;
inline constexpr qint64 pressureWarn = 2;
inline constexpr qint64 pressureCritical = 4;

// The fields of /proc/meminfo that the figures use, in kB as the file gives them.
struct MemInfo {
    std::optional<qint64> memTotalKB;
    std::optional<qint64> memAvailableKB;
    std::optional<qint64> swapTotalKB;
    std::optional<qint64> swapFreeKB;
    std::optional<qint64> zswapKB;
    std::optional<qint64> sUnreclaimKB; // kernel memory no one can give back (kernel_task's part)
};
// Absent when the file cannot be read. One read serves every figure of a sample.
std::optional<MemInfo> readMemInfo();
MemInfo parseMemInfo(const QByteArray& text);

struct SwapUsage {
    double total = 0; // bytes
    double used = 0;  // bytes
};
std::optional<SwapUsage> swapUsage(const std::optional<MemInfo>& info);

// "some avg10" of a /proc/pressure/memory text; absent when the line is missing or unreadable.
std::optional<double> parsePsiSomeAvg10(const QByteArray& text);
// The level from the two figures; absent when neither is known.
std::optional<qint64> pressureLevelFrom(std::optional<double> psiSomeAvg10,
                                        std::optional<double> availablePct);
// Reads /proc/pressure/memory and rates it together with MemAvailable.
std::optional<qint64> memoryPressureLevel(const std::optional<MemInfo>& info);

// MemAvailable / MemTotal × 100.
std::optional<double> freeMemoryLevel(const std::optional<MemInfo>& info);

// Bytes held by compressed memory: the zswap pool plus the memory used by every zram device
// (mm_stat's mem_used_total); 0 where nothing can be read.
double compressedBytes(const std::optional<MemInfo>& info);
// Cumulative bytes swapped out since boot: /proc/vmstat pswpout × page size; 0 on failure.
double swapoutBytes();
// /proc/stat btime, seconds since 1970; 0 on failure.
double bootTime();
// MemTotal in bytes; 0 on failure.
double physicalMemory(const std::optional<MemInfo>& info);

} // namespace kv::platform
