#include "core/snapshot.h"

#include "core/clock.h"
#include "core/cputrack.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/queue.h"
#include "platform/apps.h"
#include "platform/disk.h"
#include "platform/memory.h"
#include "platform/procfs.h"

#include <QMutex>
#include <algorithm>
#include <limits>

namespace kv {
namespace {

constexpr double footprintInterval = 90; // seconds between footprint runs
constexpr double swapWindow = 330;       // seconds the swap-out figure looks back
constexpr double swapKeep = 360;         // seconds a swap-out sample is kept

// The process-wide sampling state, behind the one lock that sample holds throughout.
struct SamplingState {
    QMutex mutex;
    QHash<qint32, double> footprints;
    double lastFootprintRun = -std::numeric_limits<double>::infinity();
    QList<QPair<double, double>> swapSamples;
};

SamplingState& state() {
    static SamplingState s;
    return s;
}

double recentLocked(SamplingState& st, double now, double bytes) {
    st.swapSamples.append({now, bytes});
    st.swapSamples.removeIf([now](const QPair<double, double>& s) { return now - s.first > swapKeep; });
    for (const QPair<double, double>& s : std::as_const(st.swapSamples)) {
        if (now - s.first <= swapWindow) {
            const double grown = bytes - s.second;
            return grown >= 0 ? grown : 0;
        }
    }
    return 0;
}

// Refreshes the footprint cache from the list's smaps figures; a run that measured nothing
// keeps the previous cache, so the next allowed run tries again.
void takeFootprints(SamplingState& st, const QList<platform::ProcEntry>& entries) {
    QHash<qint32, double> fresh;
    for (const platform::ProcEntry& e : entries)
        if (e.footprint) fresh.insert(e.pid, *e.footprint);
    if (fresh.isEmpty()) return;
    st.footprints = std::move(fresh);
    st.lastFootprintRun = Clock::now();
}

// The unit the desktop started an app in names what the app itself runs, not the work a user
// starts inside it: a shell in a terminal's tab, whatever that shell runs, or an interpreter an
// editor starts for its helpers count on their own, as on the Mac, where they lie outside the
// app's bundle. A process keeps its unit when it is the unit's first process (its parent runs
// elsewhere), or when it is no interpreter and its parent keeps the unit.
void keepUnitsOfTheAppsOwn(QList<ProcInfo>& procs) {
    QHash<qint32, qsizetype> at;
    at.reserve(procs.size());
    for (qsizetype i = 0; i < procs.size(); ++i)
        if (!procs[i].appUnit.isEmpty()) at.insert(procs[i].pid, i);
    enum : char { unknown, keeps, drops };
    std::vector<char> verdict(size_t(procs.size()), unknown);
    std::vector<qsizetype> chain;
    for (qsizetype i = 0; i < procs.size(); ++i) {
        if (procs[i].appUnit.isEmpty() || verdict[size_t(i)] != unknown) continue;
        // Up the parents within the unit until the first process or one already decided; a
        // parent loop (only a damaged /proc has one) ends the walk as a first process.
        chain.clear();
        qsizetype cur = i;
        char decided = keeps;
        while (true) {
            if (verdict[size_t(cur)] != unknown) {
                decided = verdict[size_t(cur)];
                break;
            }
            chain.push_back(cur);
            const auto parent = at.constFind(procs[cur].ppid);
            const bool first = parent == at.constEnd() || procs[*parent].appUnit != procs[cur].appUnit ||
                               std::find(chain.cbegin(), chain.cend(), *parent) != chain.cend();
            if (first) {
                verdict[size_t(cur)] = keeps;
                chain.pop_back();
                decided = keeps;
                break;
            }
            cur = *parent;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const bool interpreter = platform::isInterpreterName(lastPathComponent(procs[*it].comm));
            decided = decided == keeps && !interpreter ? keeps : drops;
            verdict[size_t(*it)] = decided;
        }
    }
    for (qsizetype i = 0; i < procs.size(); ++i)
        if (verdict[size_t(i)] == drops) procs[i].appUnit.clear();
}

} // namespace

Snapshot sample(TrackTable& tracks, const std::optional<Snapshot>& previous, bool top) {
    SamplingState& st = state();
    QMutexLocker lock(&st.mutex);
    const double now = Clock::now();

    Snapshot s = previous ? *previous : Snapshot{};
    if (!previous) s.at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now * 1000.0));

    const std::optional<platform::MemInfo> mem = platform::readMemInfo();
    if (const std::optional<platform::SwapUsage> swap = platform::swapUsage(mem)) {
        s.swapUsed = swap->used;
        s.swapTotal = swap->total;
    }
    if (const std::optional<qint64> kernel = platform::memoryPressureLevel(mem)) s.kernel = *kernel;
    if (const std::optional<double> freePct = platform::freeMemoryLevel(mem)) s.freePct = *freePct;
    s.swapoutRecent = recentLocked(st, now, platform::swapoutBytes());

    double f = s.disk;
    if (const std::optional<double> free = platform::fileSystemFree(home)) {
        f = *free;
        s.disk = f;
    }
    s.diskNow = f;
    if (const std::optional<qint64> capacity = platform::importantUseCapacity(home))
        s.disk = f <= static_cast<double>(*capacity) ? static_cast<double>(*capacity) : f;

    if (previous) {
        s.queue = readQueue();
        s.compressed = platform::compressedBytes(mem);
        return s;
    }

    const bool footprintsDue = top && now - st.lastFootprintRun > footprintInterval;
    QList<platform::ProcEntry> entries = platform::listProcesses(footprintsDue, needsCpuHistory);
    if (footprintsDue) takeFootprints(st, entries);

    QList<ProcInfo> procs;
    procs.reserve(entries.size());
    for (platform::ProcEntry& e : entries) {
        ProcInfo p;
        p.pid = e.pid;
        p.ppid = e.ppid;
        p.rssKB = e.rssKB;
        p.ageSec = e.ageSec;
        p.cpuSec = e.cpuSec;
        p.comm = std::move(e.comm);
        p.args = std::move(e.args);
        p.appUnit = std::move(e.appUnit);
        // The measured footprint where there is one, else what the process holds for itself: its
        // resident size would count every shared library's pages once per process again.
        p.footprint = st.footprints.value(e.pid, static_cast<double>(e.privateKB.value_or(0)) * 1024.0);
        p.startTicks = e.startTicks;
        p.uid = e.uid;
        procs.append(std::move(p));
    }

    keepUnitsOfTheAppsOwn(procs);
    updateCpuTracks(tracks, procs, now);
    s.tracks = tracks;
    s.rows = groupRows(procs, 5);
    s.procs = std::move(procs);
    s.queue = readQueue();
    s.compressed = platform::compressedBytes(mem);
    if (mem && mem->sUnreclaimKB) s.kernelMemory = static_cast<double>(*mem->sUnreclaimKB) * 1024.0;
    return s;
}

namespace SwapRate {

double recent(double now, double bytes) {
    SamplingState& st = state();
    QMutexLocker lock(&st.mutex);
    return recentLocked(st, now, bytes);
}

QList<QPair<double, double>> samples() {
    SamplingState& st = state();
    QMutexLocker lock(&st.mutex);
    return st.swapSamples;
}

void resetForTest() {
    SamplingState& st = state();
    QMutexLocker lock(&st.mutex);
    st.swapSamples.clear();
}

} // namespace SwapRate

double compressedBytes() {
    return platform::compressedBytes(platform::readMemInfo());
}
double swapoutBytes() {
    return platform::swapoutBytes();
}
double bootTime() {
    return platform::bootTime();
}
double physicalMemory() {
    return platform::physicalMemory(platform::readMemInfo());
}

void resetSamplingStateForTest() {
    SamplingState& st = state();
    QMutexLocker lock(&st.mutex);
    st.footprints.clear();
    st.lastFootprintRun = -std::numeric_limits<double>::infinity();
    st.swapSamples.clear();
}

QList<qint32> Snapshot::queuePids() const {
    QList<qint32> pids;
    pids.reserve(queue.running.size());
    for (const QueueEntry& e : queue.running)
        pids.append(e.pid);
    return pids;
}

double Snapshot::groupBytes(Group group) const {
    double total = 0;
    for (const ProcInfo& p : procs)
        if (classifyProcess(p.comm, p.args, p.appUnit).group == group) total += p.memBytes();
    return total;
}

} // namespace kv
