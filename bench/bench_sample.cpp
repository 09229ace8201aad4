// Sampling cost on this machine: a full sample (process list from /proc), the same with the
// footprint run, a light sample (kernel counters, disk, build queue), and one run of the ps
// listing that a full sample replaces, for comparison; and the lookup of the session's display
// server.
#include "bench.h"

#include "core/clock.h"
#include "core/culprits.h"
#include "core/reboot.h"
#include "core/runner.h"
#include "core/snapshot.h"
#include "platform/displayserver.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

void benchSample() {
    // The session's display server: the one look through every process's open files (with
    // $DISPLAY or $WAYLAND_DISPLAY set), then the check that the server found still runs.
    QElapsedTimer firstLook;
    firstLook.start();
    kv::platform::sessionDisplayServers();
    const double serversFirst = static_cast<double>(firstLook.nsecsElapsed()) / 1e6;
    const double serversKept = kb::medianMs(301, [] { kv::platform::sessionDisplayServers(); });

    kv::TrackTable tracks;
    const kv::Snapshot first = kv::sample(tracks, std::nullopt, true);
    std::printf("processes listed: %lld\n", static_cast<long long>(first.procs.size()));
    if (first.procs.isEmpty()) {
        kb::fail("no processes could be listed");
        return;
    }

    const double full = kb::medianMs(31, [&] { kv::sample(tracks, std::nullopt, false); });
    // What each refresh adds: naming every process (installed apps from the desktop entries) and
    // the system's own programs for the reboot advice.
    const double named = kb::medianMs(31, [&] {
        const kv::Snapshot s = kv::sample(tracks, std::nullopt, false);
        kv::culprits(s);
        kv::systemProcesses(s);
    });

    // Each run 100 seconds later on the sampling clock, so every one of them is due to measure.
    double later = kv::Clock::now();
    kv::Clock::setForTest([&later] { return later; });
    const double withFootprints = kb::medianMs(11, [&] {
        later += 100;
        kv::sample(tracks, std::nullopt, true);
    });
    kv::Clock::setForTest({});

    const double light = kb::medianMs(301, [&] { kv::sample(tracks, first, false); });
    const double ps = kb::medianMs(11, [] {
        kv::run(QStringLiteral("/bin/ps"),
                {QStringLiteral("-axo"), QStringLiteral("pid=,ppid=,rss=,etime=,time=,comm=")}, 10);
    });

    std::printf("full sample:                 %8.3f ms (median)\n", full);
    std::printf("full sample, culprits, system processes: %8.3f ms (median)\n", named);
    std::printf("full sample with footprints: %8.3f ms (median)\n", withFootprints);
    std::printf("light sample:                %8.3f ms (median)\n", light);
    std::printf("one ps -axo run:             %8.3f ms (median)\n", ps);
    std::printf("display server, first look:  %8.3f ms; kept: %.3f ms (median)\n", serversFirst, serversKept);
    std::printf("full sample cheaper than ps: %s; light sample under 1 ms: %s\n", full < ps ? "yes" : "NO",
                light < 1.0 ? "yes" : "NO");
}

} // namespace

KELVRIN_BENCH(sample, "sample", benchSample)
