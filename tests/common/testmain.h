#pragma once
// Several QtTest classes share one executable per folder: each tst_*.cpp registers its class
// with KELVRIN_TEST(Class), and the shared main runs them one after another.
#include <QObject>
#include <functional>

namespace kt {
using Factory = std::function<QObject*()>;
int registerTest(const char* name, Factory make);
} // namespace kt

#define KELVRIN_TEST(Class)                                                                         \
    static const int kelvrinRegistered_##Class = kt::registerTest(#Class, [] { return new Class; });
