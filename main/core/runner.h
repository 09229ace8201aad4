#pragma once
// Reaching the operating system: tools with a timeout, sizes and dates of files, the log,
// notifications and whether a process exists. Nothing here throws.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

namespace kv {

struct RunResult {
    int status = -1; // exit code, or the signal number when a signal ended the tool; -1 when it did not start
    QString output;  // standard output and standard error together, in the order written
};

inline constexpr double defaultRunTimeout = 25;
// After the timeout the tool's process group gets SIGTERM; this many seconds later SIGKILL, and
// reading stops even when something outside the group still holds the pipe open.
inline constexpr double runKillGrace = 2;

// Starts path with arguments (no shell, no search of PATH) and waits for it, at most timeout seconds
// (plus the grace above for a tool that ignores SIGTERM).
RunResult run(const QString& path, const QStringList& arguments, double timeout = defaultRunTimeout);
// The same, keeping only what the tool writes to its standard output (standard error is discarded).
// Goes through the same replaceable runner, so a scripted runner stands in for both.
RunResult runStdout(const QString& path, const QStringList& arguments, double timeout = defaultRunTimeout);
// runStdout that ends the tool's process group at once (SIGKILL) when cancelled turns true, looked
// at every few tens of milliseconds; the result is then that of a killed tool.
RunResult runStdout(const QString& path, const QStringList& arguments, double timeout,
                    const std::atomic<bool>& cancelled);
// The simulator tool; (-2, "") at once when it was not found at start.
RunResult xcrun(const QStringList& arguments, double timeout = defaultRunTimeout);

// Tests replace the runner with a scripted one; an empty function restores the real one.
using ToolRunner =
    std::function<RunResult(const QString& path, const QStringList& arguments, double timeout)>;
void setRunnerForTest(ToolRunner runner);

enum class ToolOutput { combined, stdoutOnly };
// The real runner, whatever a test has installed.
RunResult runProcess(const QString& path, const QStringList& arguments, double timeout,
                     ToolOutput output = ToolOutput::combined, const std::atomic<bool>* cancelled = nullptr);

double duSize(const QString& path);
// du -sk of path in bytes, waiting at most timeout seconds; absent when du gave no total.
std::optional<double> duTotal(const QString& path, double timeout);
QStringList splitFields(const QString& text);
std::optional<double> modificationTime(const QString& path);
// Whether pid names a process that still runs: it answers signal 0 (also as another user's,
// EPERM) and is no zombie.
bool isAlive(qint32 pid);
void notify(const QString& title, const QString& body);
void log(const QString& message);

} // namespace kv
