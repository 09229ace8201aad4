#pragma once
// Reopening the application after a language change.
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

// The relaunch process: /bin/sh with this fixed command text and the executable as its one
// positional argument ($1), so the path is never read as shell text.
inline const QString relaunchShell = QStringLiteral("/bin/sh");
inline const QString relaunchCommand = QStringLiteral("sleep 0.8; exec \"$1\"");
QStringList relaunchArguments(const QString& executable);

// Starts the detached relaunch process for executable; false when it could not be started.
bool startRelaunch(const QString& executable);

// The relaunch alert: while an optimization runs only a notice; otherwise, when the user agrees,
// the relaunch process starts and the application quits 0.2 seconds later.
// The seams are for tests: how the alert is run, how the process is started and how the
// application is asked to quit (defaults: a modal alert, startRelaunch, QCoreApplication::quit).
struct RelaunchHooks {
    std::function<int(const QString& message, const QString& info, const QStringList& buttons)> ask;
    std::function<bool(const QString& executable)> start;
    std::function<void()> quit;
};
void confirmRelaunch();
void confirmRelaunch(const RelaunchHooks& hooks);

} // namespace kv
