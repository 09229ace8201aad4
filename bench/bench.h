#pragma once
// build/kelvrin-bench: each bench_*.cpp registers a named benchmark that prints its own lines.
#include <chrono>
#include <functional>
#include <vector>

namespace kb {
using Bench = std::function<void()>;
int registerBench(const char* name, Bench bench);

// Median wall time in milliseconds of runs calls of fn.
double medianMs(int runs, const std::function<void()>& fn);
} // namespace kb

#define KELVRIN_BENCH(id, name, fn) static const int kelvrinBench_##id = kb::registerBench(name, fn);
