#pragma once
// Several QtTest classes share one executable per folder: each tst_*.cpp registers its class
// with KELVRIN_TEST(Class), and the shared main runs them one after another.
#include <QObject>
#include <functional>

namespace kt {
using Factory = std::function<QObject*()>;
int registerTest(const char* name, Factory make);

// A helper is work a test hands to a process of its own (another user, a rival writer): this
// executable started with "--helper NAME" runs it and exits with what it returns. A normal run
// never runs it. startHelper (testutil.h) starts one.
using Helper = std::function<int()>;
int registerHelper(const char* name, Helper run);
} // namespace kt

#define KELVRIN_TEST(Class)                                                                         \
    static const int kelvrinRegistered_##Class = kt::registerTest(#Class, [] { return new Class; });

#define KELVRIN_TEST_HELPER(Name, run) static const int kelvrinHelper_##Name = kt::registerHelper(#Name, run);
