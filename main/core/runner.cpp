#include "core/runner.h"

#include "core/clock.h"
#include "core/globals.h"
#include "platform/ownfiles.h"
#include "platform/procfs.h"
#include "platform/readfile.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kv {
namespace {

using platform::UniqueFd;

QMutex runnerMutex;
ToolRunner testRunner;

ToolRunner installedRunner() {
    QMutexLocker lock(&runnerMutex);
    return testRunner;
}

double monotonicNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int millisecondsUntil(double moment) {
    const double left = moment - monotonicNow();
    if (!(left > 0)) return 0;
    return static_cast<int>(std::min(std::ceil(left * 1000.0), static_cast<double>(INT_MAX)));
}

// Whether the child has ended, without reaping it: while it is unreaped its pid (and so the
// number of its process group) cannot be given to another process, which keeps kill(-pid) safe.
bool childEnded(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno != EINTR) return true; // not our child any more: nothing to wait for
    }
}

int reap(pid_t pid) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) return WTERMSIG(wstatus);
    return -1;
}

// Reads what is there now (a bounded amount, so the deadline is looked at again even while a
// tool writes without pause); false at the end of the pipe or on an error.
bool readAvailable(int fd, QByteArray& out) {
    char buffer[65536];
    for (int chunk = 0; chunk < 16;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<qsizetype>(n));
            ++chunk;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    return true;
}

} // namespace

void setRunnerForTest(ToolRunner runner) {
    QMutexLocker lock(&runnerMutex);
    testRunner = std::move(runner);
}

RunResult run(const QString& path, const QStringList& arguments, double timeout) {
    if (const ToolRunner runner = installedRunner()) return runner(path, arguments, timeout);
    return runProcess(path, arguments, timeout, ToolOutput::combined);
}

RunResult runStdout(const QString& path, const QStringList& arguments, double timeout) {
    if (const ToolRunner runner = installedRunner()) return runner(path, arguments, timeout);
    return runProcess(path, arguments, timeout, ToolOutput::stdoutOnly);
}

RunResult runStdout(const QString& path, const QStringList& arguments, double timeout,
                    const std::atomic<bool>& cancelled) {
    if (const ToolRunner runner = installedRunner()) return runner(path, arguments, timeout);
    return runProcess(path, arguments, timeout, ToolOutput::stdoutOnly, &cancelled);
}

RunResult runProcess(const QString& path, const QStringList& arguments, double timeout, ToolOutput output,
                     const std::atomic<bool>* cancelled) {
    std::vector<QByteArray> strings;
    strings.reserve(static_cast<size_t>(arguments.size()) + 1);
    strings.push_back(QFile::encodeName(path));
    for (const QString& argument : arguments)
        strings.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (QByteArray& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Close-on-exec, so tools started at the same moment by other threads do not inherit our pipe.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {-1, {}};
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    if (output == ToolOutput::combined)
        ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // Its own process group, so the timeout reaches whatever the tool starts itself; a clean
    // signal mask and default dispositions whatever the calling thread had.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    writeEnd.reset(); // the pipe ends when the tool's writers close, not ours
    if (spawned != 0) return {-1, {}};

    UniqueFd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); // readable once the child has ended
    const double deadline = monotonicNow() + std::max(0.0, timeout);
    const double killAt = deadline + runKillGrace;
    QByteArray bytes;
    bool pipeOpen = true;
    bool ended = false;
    bool termSent = false;
    bool killed = false;
    for (;;) {
        if (!pipeOpen && !ended) ended = childEnded(pid);
        if (!pipeOpen && ended) break;
        if (cancelled && cancelled->load()) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const double now = monotonicNow();
        if (!termSent && now >= deadline) {
            ::kill(-pid, SIGTERM);
            termSent = true;
        }
        if (termSent && now >= killAt) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL); // in case the tool left its group
            killed = true;
            break;
        }
        int waitMs = millisecondsUntil(termSent ? killAt : deadline);
        pollfd watched[1];
        if (pipeOpen) {
            watched[0] = {readEnd.get(), POLLIN, 0};
        } else if (exitFd.valid()) {
            watched[0] = {exitFd.get(), POLLIN, 0};
        } else {
            watched[0] = {-1, 0, 0};
            waitMs = std::min(waitMs, 20); // no pidfd: look again shortly
        }
        if (cancelled) waitMs = std::min(waitMs, 20);
        const int ready = ::poll(watched, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            ::usleep(10000);
            continue;
        }
        if (pipeOpen && ready > 0 && watched[0].revents != 0) pipeOpen = readAvailable(readEnd.get(), bytes);
    }
    if (killed && pipeOpen)
        readAvailable(readEnd.get(), bytes); // whatever is already buffered; nothing more is awaited
    readEnd.reset();
    const int status = reap(pid);
    return {status, QString::fromUtf8(bytes)};
}

RunResult xcrun(const QStringList& arguments, double timeout) {
    if (!hasSimctl) return {-2, {}};
    return run(QStringLiteral("/usr/bin/xcrun"), arguments, timeout);
}

std::optional<double> duTotal(const QString& path, double timeout) {
    // Standard output only: a message about one unreadable entry must not stand before the total.
    // A relative name starting with "-" would be read as an option.
    const QString operand = path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
    const RunResult result =
        runStdout(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), operand}, timeout);
    if (result.status != 0 && result.output.isEmpty()) return std::nullopt;
    const QStringList pieces = splitFields(result.output);
    if (pieces.isEmpty()) return std::nullopt;
    bool ok = false;
    const double kb = pieces.first().toDouble(&ok);
    if (!ok) return std::nullopt;
    return kb * 1024.0;
}

double duSize(const QString& path) {
    return duTotal(path, 40).value_or(0);
}

QStringList splitFields(const QString& text) {
    QStringList pieces;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator =
            i == text.size() || text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t');
        if (separator) {
            if (start >= 0) pieces.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return pieces;
}

std::optional<double> modificationTime(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

bool isAlive(qint32 pid) {
    // 0 and negative numbers name process groups for kill(), not a process.
    if (pid < 1) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // A process that has ended but was never reaped (a zombie, while nothing waits for its
    // orphans) still answers the signal; it runs nothing any more.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    QByteArray stat;
    if (!platform::readFileAt(AT_FDCWD, path, stat)) return true; // /proc hidden: the signal decides
    const std::optional<platform::StatFields> fields =
        platform::parseStat(stat.constData(), size_t(stat.size()));
    return !fields || (fields->state != 'Z' && fields->state != 'X');
}

void notify(const QString& title, const QString& body) {
    // After "--" neither text can be read as an option; notification servers read markup in the
    // body, so it is escaped to be shown as it is.
    run(QStringLiteral("/usr/bin/notify-send"), {QStringLiteral("--"), title, body.toHtmlEscaped()}, 10);
}

namespace {
QMutex logMutex;
constexpr qint64 logSizeLimit = 1000000;
} // namespace

void log(const QString& message) {
    QMutexLocker lock(&logMutex);
    if (logPath.isEmpty()) return;
    const QByteArray file = QFile::encodeName(logPath);
    struct stat st {};
    // Only a log file of ours is removed; a link or anything else in its place is left alone.
    if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > logSizeLimit)
        ::unlink(file.constData());
    const QByteArray line = (Clock::nowDate().toString(QStringLiteral("MM-dd HH:mm:ss")) + QLatin1Char(' ') +
                             message + QLatin1Char('\n'))
                                .toUtf8();
    // Written like the history: a regular file, never through a link, never waiting on a FIFO.
    // A line that cannot be written so is lost.
    const int flags = O_WRONLY | O_APPEND | O_CREAT;
    platform::UniqueFd fd = platform::openRegularFile(logPath, flags);
    if (!fd.valid() && errno == ENOENT) {
        // ~/Library/Logs is not there on a fresh Linux home.
        QDir().mkpath(QFileInfo(logPath).absolutePath());
        fd = platform::openRegularFile(logPath, flags);
    }
    if (!fd.valid()) return;
    // One write per line: O_APPEND keeps lines of other writers (other runs) whole.
    platform::writeAll(fd.get(), line);
}

} // namespace kv
