#pragma once
// build/kelvrin-bench: each bench_*.cpp registers a named benchmark that prints its own lines
// and calls kb::fail when it cannot measure.
#include <chrono>
#include <QString>
#include <functional>
#include <vector>

namespace kb {
using Bench = std::function<void()>;
int registerBench(const char* name, Bench bench);

// Says on standard error that the benchmark could not measure (its fixture could not be built,
// or it measured nothing); kelvrin-bench then exits 1, so no passing figure stands for it.
void fail(const char* why);

// Fills home with the storage fixture: about 100,000 small files in the folders the scan
// sizes, and a few items large enough to be listed. Returns the number of files made.
int makeScanHome(const QString& home);

// Median wall time in milliseconds of runs calls of fn.
double medianMs(int runs, const std::function<void()>& fn);
} // namespace kb

#define KELVRIN_BENCH(id, name, fn) static const int kelvrinBench_##id = kb::registerBench(name, fn);
