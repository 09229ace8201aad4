#include "platform/procfs.h"

#include "platform/rawtext.h"
#include "platform/readfile.h"

#include <QFile>
#include <QMutex>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {
namespace {

QMutex rootMutex;
QString procRootValue = QStringLiteral("/proc");
QString sysRootValue = QStringLiteral("/sys");

constexpr qint64 kernelThreadFlag = 0x00200000; // PF_KTHREAD in the flags field of stat
constexpr qsizetype kernelNameLength = 15;      // the kernel keeps the first 15 bytes of a name

double clockTicks() {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<double>(ticks) : 100.0;
}

qint64 pageKB() {
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? size / 1024 : 4;
}

// The fields of /proc/[pid]/stat that the process list uses.
struct StatFields {
    QByteArray name;
    qint64 ppid = 0;
    qint64 flags = 0;
    qint64 utime = 0;
    qint64 stime = 0;
    qint64 startTicks = 0;
    qint64 rssPages = 0;
};

// The name field sits in parentheses and may itself hold spaces and ")", so the numbered
// fields are counted from the last ")".
std::optional<StatFields> parseStat(const char* text, size_t size) {
    const char* end = text + size;
    const char* open = static_cast<const char*>(std::memchr(text, '(', size));
    const char* close = static_cast<const char*>(::memrchr(text, ')', size));
    if (!open || !close || close < open) return std::nullopt;
    StatFields f;
    f.name = QByteArray(open + 1, close - open - 1);
    // Field 3 (state) is the first after ")"; keep fields 4 to 24.
    const char* p = close + 1;
    qint64 values[22] = {};
    for (int field = 3; field <= 24; ++field) {
        while (p < end && *p == ' ')
            ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\n')
            ++p;
        if (start == p) return std::nullopt;
        if (field == 3) continue;
        const std::optional<qint64> v = parseInt(start, p);
        if (!v) return std::nullopt;
        values[field - 3] = *v;
    }
    f.ppid = values[4 - 3];
    f.flags = values[9 - 3];
    f.utime = values[14 - 3];
    f.stime = values[15 - 3];
    f.startTicks = values[22 - 3];
    f.rssPages = values[24 - 3];
    return f;
}

QByteArrayView lastComponent(QByteArrayView path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

// Whether an executable's file name is the one the kernel recorded for the process.
bool agreesWithKernelName(QByteArrayView fileName, QByteArrayView kernelName) {
    if (fileName == kernelName) return true;
    return kernelName.size() >= kernelNameLength && fileName.startsWith(kernelName);
}

// The executable path of a process whose exe link we may not read: an absolute argv[0] that
// agrees with the kernel's name (programs may rewrite their argv, so anything else is not
// trusted), else the kernel's name.
QByteArray commFromCmdline(const QByteArray& cmdline, const QByteArray& kernelName) {
    const qsizetype nul = cmdline.indexOf('\0');
    const QByteArray argv0 = nul < 0 ? cmdline : cmdline.left(nul);
    if (argv0.startsWith('/') && agreesWithKernelName(lastComponent(argv0), kernelName)) return argv0;
    return kernelName;
}

bool isArgsProgram(QByteArrayView name) {
    return name == "java" || name == "node" || name == "bun" || name == "deno" || name == "claude";
}

QString argsFromCmdline(QByteArray cmdline) {
    while (cmdline.endsWith('\0'))
        cmdline.chop(1);
    cmdline.replace('\0', ' ');
    return QString::fromUtf8(cmdline);
}

// The files of a process belong to its user, except for a process that may not be inspected
// (dumpable off), whose files belong to root: then its status tells the real owner.
qint64 ownerUid(int rootFd, qint32 pid, uid_t fileOwner) {
    if (fileOwner != 0 || ::getuid() == 0) return fileOwner;
    char path[48];
    std::snprintf(path, sizeof path, "%d/status", pid);
    QByteArray status;
    if (!readFileAt(rootFd, path, status)) return fileOwner;
    const qsizetype at = status.indexOf("\nUid:");
    if (at < 0) return fileOwner;
    const qsizetype eol = status.indexOf('\n', at + 5);
    return parseInt(status.constData() + at + 5, status.constData() + (eol < 0 ? status.size() : eol))
        .value_or(fileOwner);
}

std::optional<double> readUptime(int rootFd) {
    QByteArray text;
    if (!readFileAt(rootFd, "uptime", text)) return std::nullopt;
    return parseDouble(text.constData(), text.constData() + text.size());
}

// Reads one process below the /proc directory rootFd. Absent when it is gone (or, with
// skipKernelThreads, when it is a kernel thread).
std::optional<ProcEntry> readProcess(int rootFd, qint32 pid, double uptime, bool withFootprint,
                                     bool skipKernelThreads) {
    char path[48];
    char stat[2048];
    std::snprintf(path, sizeof path, "%d/stat", pid);
    const int fd = ::openat(rootFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ssize_t n;
    do {
        n = ::read(fd, stat, sizeof stat);
    } while (n < 0 && errno == EINTR);
    struct stat owner {};
    const bool ownerKnown = ::fstat(fd, &owner) == 0;
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::optional<StatFields> st = parseStat(stat, static_cast<size_t>(n));
    if (!st) return std::nullopt;
    // Kernel threads hold no user memory and cannot be asked to quit.
    if (skipKernelThreads && (st->flags & kernelThreadFlag)) return std::nullopt;

    ProcEntry e;
    e.pid = pid;
    e.ppid = static_cast<qint32>(st->ppid);
    e.rssKB = st->rssPages * pageKB();
    const double started = static_cast<double>(st->startTicks) / clockTicks();
    e.ageSec = std::max<qint64>(0, static_cast<qint64>(uptime - started));
    e.cpuSec = static_cast<double>(st->utime + st->stime) / clockTicks();
    e.startTicks = st->startTicks;
    if (ownerKnown) e.uid = ownerUid(rootFd, pid, owner.st_uid);

    QByteArray cmdline;
    bool haveCmdline = false;
    QByteArray comm;
    char link[PATH_MAX];
    std::snprintf(path, sizeof path, "%d/exe", pid);
    const ssize_t linkSize = ::readlinkat(rootFd, path, link, sizeof link);
    const bool exeReadable = linkSize > 0 && linkSize < static_cast<ssize_t>(sizeof link);
    if (exeReadable) {
        comm = QByteArray(link, linkSize);
        // A binary replaced on disk (an update) while it runs is still the program it was.
        static constexpr QByteArrayView deleted(" (deleted)");
        if (comm.endsWith(deleted)) comm.chop(deleted.size());
        // Started through a link of another name (sh, c++, python3), the link is the program the
        // user knows: take argv[0] when it names that link by an absolute path.
        if (!agreesWithKernelName(lastComponent(comm), st->name)) {
            std::snprintf(path, sizeof path, "%d/cmdline", pid);
            haveCmdline = readFileAt(rootFd, path, cmdline);
            const QByteArray viaLink = haveCmdline ? commFromCmdline(cmdline, st->name) : QByteArray();
            if (viaLink.startsWith('/')) comm = viaLink;
        }
    } else {
        std::snprintf(path, sizeof path, "%d/cmdline", pid);
        if (!readFileAt(rootFd, path, cmdline)) return std::nullopt; // ended while we read it
        haveCmdline = true;
        comm = commFromCmdline(cmdline, st->name);
    }
    e.comm = textOfBytes(comm); // names not valid UTF-8 must not merge into one

    // Started through a link of another name, the kernel's name is the one the user typed.
    if (isArgsProgram(lastComponent(comm)) || isArgsProgram(st->name)) {
        if (!haveCmdline) {
            std::snprintf(path, sizeof path, "%d/cmdline", pid);
            haveCmdline = readFileAt(rootFd, path, cmdline);
        }
        if (haveCmdline) e.args = argsFromCmdline(cmdline);
    }

    // Only our own processes let us read their exe link, and only theirs their memory maps.
    if (withFootprint && exeReadable) {
        QByteArray rollup;
        std::snprintf(path, sizeof path, "%d/smaps_rollup", pid);
        if (readFileAt(rootFd, path, rollup)) e.footprint = footprintFromSmapsRollup(rollup);
    }
    return e;
}

std::optional<qint32> pidFromName(const char* name) {
    qint64 value = 0;
    if (!*name) return std::nullopt;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<qint32>(value);
}

} // namespace

QString procRoot() {
    QMutexLocker lock(&rootMutex);
    return procRootValue;
}

void setProcRoot(const QString& root) {
    QMutexLocker lock(&rootMutex);
    procRootValue = root;
}

QString sysRoot() {
    QMutexLocker lock(&rootMutex);
    return sysRootValue;
}

void setSysRoot(const QString& root) {
    QMutexLocker lock(&rootMutex);
    sysRootValue = root;
}

bool isArgsProgramName(const QString& name) {
    return isArgsProgram(name.toUtf8());
}

QList<ProcEntry> listProcesses(bool withFootprints) {
    const QByteArray root = QFile::encodeName(procRoot());
    DIR* dir = ::opendir(root.constData());
    if (!dir) return {};
    const int rootFd = ::dirfd(dir);
    const std::optional<double> uptime = readUptime(rootFd);
    QList<ProcEntry> list;
    if (uptime) {
        list.reserve(512);
        while (const dirent* entry = ::readdir(dir)) {
            const std::optional<qint32> pid = pidFromName(entry->d_name);
            if (!pid) continue;
            if (std::optional<ProcEntry> e = readProcess(rootFd, *pid, *uptime, withFootprints, true))
                list.append(std::move(*e));
        }
    }
    ::closedir(dir);
    std::sort(list.begin(), list.end(), [](const ProcEntry& a, const ProcEntry& b) { return a.pid < b.pid; });
    return list;
}

std::optional<double> footprintFromSmapsRollup(const QByteArray& text) {
    std::optional<qint64> anon;
    qint64 shmem = 0;
    qint64 swapPss = 0;
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(eol - p)));
        if (colon) {
            const QByteArrayView key(p, colon - p);
            if (key == "Pss_Anon")
                anon = parseInt(colon + 1, eol);
            else if (key == "Pss_Shmem")
                shmem = parseInt(colon + 1, eol).value_or(0);
            else if (key == "SwapPss")
                swapPss = parseInt(colon + 1, eol).value_or(0);
        }
        p = eol + 1;
    }
    if (!anon) return std::nullopt;
    return static_cast<double>(*anon + shmem + swapPss) * 1024.0;
}

std::optional<ProcIdentity> processIdentity(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    const QByteArray root = QFile::encodeName(procRoot());
    const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return std::nullopt;
    const std::optional<ProcEntry> e = readProcess(rootFd, pid, 0, false, false);
    ::close(rootFd);
    if (!e) return std::nullopt;
    return ProcIdentity{e->comm, e->startTicks};
}

} // namespace kv::platform
