#pragma once
// Reaching the operating system: tools with a timeout, sizes and dates of files, the log,
// notifications and whether a process exists. Nothing here throws.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kv {

struct RunResult {
    int status = -1;
    QString output; // standard output and standard error together, in the order written
};

inline constexpr double defaultRunTimeout = 25;

// Starts path with arguments (no shell, no search of PATH) and waits for it, at most timeout seconds.
RunResult run(const QString& path, const QStringList& arguments, double timeout = defaultRunTimeout);
// The simulator tool; (-2, "") at once when it was not found at start.
RunResult xcrun(const QStringList& arguments, double timeout = defaultRunTimeout);

// Tests replace the runner with a scripted one; an empty function restores the real one.
using ToolRunner = std::function<RunResult(const QString& path, const QStringList& arguments, double timeout)>;
void setRunnerForTest(ToolRunner runner);
// The real runner, whatever a test has installed.
RunResult runProcess(const QString& path, const QStringList& arguments, double timeout);

double duSize(const QString& path);
QStringList splitFields(const QString& text);
std::optional<double> modificationTime(const QString& path);
bool isAlive(qint32 pid);
void notify(const QString& title, const QString& body);
void log(const QString& message);

} // namespace kv
