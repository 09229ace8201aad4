// Sampling and scanning on a crowded machine: 3,000 idle child processes and one holding 2 GB of
// touched memory are started, the full sample, the sample with footprints and Storage::scan are
// timed against one ps listing and du -sk of the same tree in the same run, and every child is
// ended afterwards. The children are killed by the kernel too should the benchmark die first.
#include "bench.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/runner.h"
#include "core/snapshot.h"
#include "platform/procfs.h"
#include "storage/storage.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int idleChildren = 3000;
constexpr size_t bigBytes = size_t(2) << 30;

// The children this run started, ended by pid (never by name) when the run is done.
struct Children {
    std::vector<pid_t> pids;

    ~Children() {
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : pids)
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }

    // An idle program that goes with the benchmark: the death signal survives the exec.
    bool startIdle() {
        const pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() == 1) ::_exit(0);
            char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("3600"), nullptr};
            ::execv("/bin/sleep", argv);
            ::_exit(127);
        }
        pids.push_back(pid);
        return true;
    }

    // A child that touches every page of 2 GB and then waits; returns once the pages are resident.
    bool startBig() {
        int ready[2];
        if (::pipe(ready) != 0) return false;
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            void* block = ::mmap(nullptr, bigBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            char ok = block == MAP_FAILED ? 0 : 1;
            if (ok) {
                const long page = ::sysconf(_SC_PAGESIZE);
                for (size_t at = 0; at < bigBytes; at += static_cast<size_t>(page))
                    static_cast<volatile char*>(block)[at] = 1;
            }
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;)
                ::pause();
        }
        pids.push_back(pid);
        ::close(ready[1]);
        char ok = 0;
        ssize_t n;
        do {
            n = ::read(ready[0], &ok, 1);
        } while (n < 0 && errno == EINTR);
        ::close(ready[0]);
        return n == 1 && ok == 1;
    }
};

double psMs() {
    return kb::medianMs(11, [] {
        kv::run(QStringLiteral("/bin/ps"),
                {QStringLiteral("-axo"), QStringLiteral("pid=,ppid=,rss=,etime=,time=,comm=")}, 10);
    });
}

void benchScale() {
    Children children;
    for (int i = 0; i < idleChildren; ++i) {
        if (!children.startIdle()) {
            std::printf("could start only %d idle processes: %s\n", i, std::strerror(errno));
            kb::fail("the idle processes could not be started");
            return;
        }
    }
    if (!children.startBig()) {
        kb::fail("the process holding 2 GB could not be started");
        return;
    }

    kv::TrackTable tracks;
    const kv::Snapshot first = kv::sample(tracks, std::nullopt, true);
    double biggest = 0;
    for (const kv::ProcInfo& p : first.procs)
        biggest = std::max(biggest, p.memBytes());
    std::printf("processes listed: %lld (started %d idle and one of 2 GB; biggest footprint %.2f GB)\n",
                static_cast<long long>(first.procs.size()), idleChildren, biggest / kv::bytesPerGB);

    const double ps = psMs();
    const double full = kb::medianMs(21, [&] { kv::sample(tracks, std::nullopt, false); });
    // Each run 100 seconds later on the sampling clock, so every one of them is due to measure.
    // A run measures smaps_rollup for one of the biggest processes: the run that measures the
    // 2 GB one is the dearest, so the longest run is shown beside the median.
    double later = kv::Clock::now();
    kv::Clock::setForTest([&later] { return later; });
    double longest = 0;
    const double withFootprints = kb::medianMs(11, [&] {
        later += 100;
        const auto start = std::chrono::steady_clock::now();
        kv::sample(tracks, std::nullopt, true);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    });
    kv::Clock::setForTest({});
    const double commandLines = kb::medianMs(11, [] { kv::platform::commandLines(); });
    // Where the time goes: the /proc reading alone, without and with the footprint pass.
    const double listing = kb::medianMs(21, [] { kv::platform::listProcesses(false); });
    const double listingWithFootprints = kb::medianMs(11, [] { kv::platform::listProcesses(true); });

    // The kernel's own part, which no reader can avoid: one read of each child's statm file (what
    // a known idle process costs the listing) and, for comparison, of its stat file, each through
    // a descriptor kept open, and what that alone costs the tray at one full sample per 15 s.
    const auto keptReads = [&children](const char* file) {
        std::vector<int> fds;
        for (const pid_t pid : children.pids) {
            char path[48];
            std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), file);
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) fds.push_back(fd);
        }
        const double ms = kb::medianMs(11, [&fds] {
            char buf[2048];
            for (const int fd : fds)
                if (::pread(fd, buf, sizeof buf, 0) < 0) break;
        });
        for (const int fd : fds)
            ::close(fd);
        return std::make_pair(fds.size(), ms);
    };
    const auto [statmFiles, statmReads] = keptReads("statm");
    const auto [statFiles, statReads] = keptReads("stat");

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kelvrin-bench-XXXXXX"));
    double scanMs = 0;
    double duMs = 0;
    int files = 0;
    if (dir.isValid()) {
        const QString savedHome = kv::home;
        files = kb::makeScanHome(dir.path());
        kv::initProcessValues(dir.path(), false);
        const QStringList duArgs = {QStringLiteral("-sk"), dir.path()};
        // One run of each first, so both read a warm cache.
        kv::Storage::scan(2);
        kv::run(QStringLiteral("/usr/bin/du"), duArgs, 120);
        scanMs = kb::medianMs(5, [] { kv::Storage::scan(2); });
        duMs = kb::medianMs(5, [&] { kv::run(QStringLiteral("/usr/bin/du"), duArgs, 120); });
        kv::initProcessValues(savedHome, false);
    }

    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const auto verdict = [](double r, double goal) { return r <= goal ? "yes" : "NO"; };
    std::printf("one ps -axo run:             %8.1f ms (median of 11)\n", ps);
    std::printf("full sample:                 %8.1f ms (median of 21)  %.3fx ps  (goal <= 0.2: %s)\n", full,
                ratio(full, ps), verdict(ratio(full, ps), 0.2));
    std::printf("full sample with footprints: %8.1f ms (median of 11)  %.3fx ps  (goal <= 0.35: %s)\n",
                withFootprints, ratio(withFootprints, ps), verdict(ratio(withFootprints, ps), 0.35));
    std::printf("  longest run with footprints %.1f ms (%.3fx ps); the /proc listing alone %.1f ms, with footprints %.1f ms\n",
                longest, ratio(longest, ps), listing, listingWithFootprints);
    std::printf(
        "  one read of each of %zu statm files alone: %.1f ms (%zu stat files: %.1f ms); at one full sample "
        "per 15 s that is %.3f %% of one CPU\n",
        statmFiles, statmReads, statFiles, statReads, statmReads / 15000.0 * 100.0);
    std::printf("Storage::scan of %d files:   %8.1f ms (median of 5)\n", files, scanMs);
    std::printf("  the scan's reading of every command line: %.1f ms (median of 11)\n", commandLines);
    std::printf("du -sk of the same tree:     %8.1f ms (median of 5)   scan %.3fx du  (goal <= 0.5: %s)\n",
                duMs, ratio(scanMs, duMs), verdict(ratio(scanMs, duMs), 0.5));
}

} // namespace

KELVRIN_BENCH(scale, "scale", benchScale)
