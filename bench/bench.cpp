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
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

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
    return times.empty() ? 0 : times[times.size() / 2];
}
} // namespace kb

// kelvrin-bench [NAME...]: runs the named benchmarks, or all of them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kv::initProcessValues(QDir::homePath(), false);
    for (const auto& entry : kb::registry()) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], entry.name) == 0;
        if (!wanted)
            continue;
        std::printf("== %s\n", entry.name);
        std::fflush(stdout);
        entry.bench();
        std::fflush(stdout);
    }
    return 0;
}
