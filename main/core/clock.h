#pragma once
// One process-wide clock, so tests can move time instead of sleeping.
#include <QDateTime>
#include <functional>

namespace kv::Clock {

// Seconds since 1970, with fractions.
double now();
QDateTime nowDate();
// Tests replace the clock; an empty function restores the real one.
void setForTest(std::function<double()> source);

} // namespace kv::Clock
