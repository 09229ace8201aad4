#include "testmain.h"
#include "testutil.h"

#include "core/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#ifdef KELVRIN_TEST_GUI
#include <QApplication>
#endif

namespace kt {
namespace {
// The tests and the helpers by name, each in the order the executable registered them.
template <typename Run> struct Named {
    const char* name;
    Run run;
};
template <typename Run> std::vector<Named<Run>>& registry() {
    static std::vector<Named<Run>> entries;
    return entries;
}
template <typename Run> int add(const char* name, Run run) {
    registry<Run>().push_back({name, std::move(run)});
    return static_cast<int>(registry<Run>().size());
}
} // namespace

int registerTest(const char* name, Factory make) {
    return add(name, std::move(make));
}

int registerHelper(const char* name, Helper run) {
    return add(name, std::move(run));
}
} // namespace kt

// Tests never see the real home folder: before Qt starts, HOME and the XDG folders point into a
// temporary folder of this run. Individual tests make their own homes below it as they need.
int main(int argc, char** argv) {
    QTemporaryDir sandbox(QDir::tempPath() + "/kelvrin-test-XXXXXX");
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot make a temporary home\n");
        return 2;
    }
    // Also what QTemporaryDir cannot name; last, after the application and every test are gone.
    const auto removeSandbox = qScopeGuard([&sandbox] { kt::removeTree(sandbox.path()); });
    const QByteArray home = sandbox.path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_RUNTIME_DIR", home + "/.run");
    QDir().mkpath(sandbox.path() + "/.run");
    QFile::setPermissions(sandbox.path() + "/.run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("LANG", "C.UTF-8");
    qunsetenv("LANGUAGE");

#ifdef KELVRIN_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // The program's own paths (settings, logs, Trash) start in the run's home too, not in the
    // working folder a test that makes no home of its own would otherwise write to.
    kv::initProcessValues(sandbox.path(), false);
    if (argc == 3 && QByteArray(argv[1]) == "--helper") {
        for (const auto& helper : kt::registry<kt::Helper>())
            if (QByteArray(argv[2]) == helper.name) return helper.run();
        std::fprintf(stderr, "no helper %s\n", argv[2]);
        return 2;
    }
    // Optional first argument: the name of one test class to run; the rest go to QtTest.
    QString only;
    std::vector<char*> args(argv, argv + argc);
    if (argc > 1 && argv[1][0] != '-') {
        only = QString::fromLocal8Bit(argv[1]);
        args.erase(args.begin() + 1);
    }
    int failed = 0;
    for (const auto& entry : kt::registry<kt::Factory>()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        std::unique_ptr<QObject> test(entry.run());
        failed += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
    }
    return failed == 0 ? 0 : 1;
}
