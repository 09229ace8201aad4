/*
 * Keeps the list of benchmarks, offers the timing and failure helpers they share, and holds main.
 * Static initialisers fill the list through registerBench before main starts; main then checks the
 * names on the command line, sets the process values for the real home folder and runs the chosen
 * entries. The running name and the failure count are shared state: fail prints the one and raises
 * the other, and main turns the count into the exit status.
 */
#include "bench.h"

#include "core/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace kb {
namespace {
struct Entry {
    const char* name;
    Bench bench;
};
// The list is a function-local static, built on first use, so registrations work in whatever order
// the source files are initialised.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}
const char* running = "";
int failures = 0;
} // namespace

void fail(const char* why) {
    std::fprintf(stderr, "kelvrin-bench: %s: %s\n", running, why);
    std::fflush(stderr);
    ++failures;
}

int registerBench(const char* name, Bench bench) {
    registry().push_back({name, std::move(bench)});
    return static_cast<int>(registry().size());
}

double medianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 21 runs this is index 10, the eleventh smallest; with 4 it is index 2, the upper of the
    // two middle times. Zero runs give 0.
    return times.empty() ? 0 : times[times.size() / 2];
}
} // namespace kb

// kelvrin-bench [NAME...]: runs the named benchmarks, or all of them. Exits 1 for a name it does
// not know (running nothing) or when a benchmark could not measure.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string known;
    for (const auto& entry : kb::registry())
        known += (known.empty() ? "" : ", ") + std::string(entry.name);
    // The loop goes on after a miss, so every unknown name is reported before the exit.
    bool unknown = false;
    for (int i = 1; i < argc; ++i) {
        const bool found = std::any_of(kb::registry().cbegin(), kb::registry().cend(),
                                       [&](const auto& entry) { return std::strcmp(argv[i], entry.name) == 0; });
        if (!found) {
            std::fprintf(stderr, "kelvrin-bench: unknown benchmark: %s (known: %s)\n", argv[i], known.c_str());
            unknown = true;
        }
    }
    if (unknown)
        return 1;
    kv::initProcessValues(QDir::homePath(), false);
    // Entries run in the order they registered, not the order typed, and a name given twice still
    // runs once.
    for (const auto& entry : kb::registry()) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], entry.name) == 0;
        if (!wanted)
            continue;
        std::printf("== %s\n", entry.name);
        std::fflush(stdout);
        kb::running = entry.name;
        entry.bench();
        std::fflush(stdout);
    }
    return kb::failures > 0 ? 1 : 0;
}
