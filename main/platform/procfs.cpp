#include "platform/procfs.h"

#include "platform/rawtext.h"
#include "platform/readfile.h"
#include "platform/uniquefd.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {
namespace {

QMutex rootMutex;
QString procRootValue = QStringLiteral("/proc");
QString sysRootValue = QStringLiteral("/sys");

constexpr qint64 kernelThreadFlag = 0x00200000; // PF_KTHREAD in the flags field of stat
constexpr qsizetype kernelNameLength = 15;      // the kernel keeps the first 15 bytes of a name
constexpr qsizetype proportionalFootprints = 8; // processes measured by smaps_rollup per run
constexpr qsizetype measuredFootprints = 64;    // processes given a footprint per run

double clockTicks() {
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<double>(ticks) : 100.0;
}

qint64 pageKB() {
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? size / 1024 : 4;
}

} // namespace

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
        if (field == 3) {
            f.state = *start;
            continue;
        }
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

namespace {

QByteArrayView lastComponent(QByteArrayView path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

// Whether an executable's file name is the one the kernel recorded for the process.
bool agreesWithKernelName(QByteArrayView fileName, QByteArrayView kernelName) {
    if (fileName == kernelName) return true;
    return kernelName.size() >= kernelNameLength && fileName.startsWith(kernelName);
}

// What the program was started as: argv[0] whole, then its first word (a program that rewrites
// its title, as redis-server does, leaves "/usr/bin/redis-server 127.0.0.1:6379" there). Only
// absolute paths count.
QList<QByteArray> startedAs(const QByteArray& cmdline) {
    const qsizetype nul = cmdline.indexOf('\0');
    const QByteArray argv0 = nul < 0 ? cmdline : cmdline.left(nul);
    QList<QByteArray> names;
    if (!argv0.startsWith('/')) return names;
    names << argv0;
    const qsizetype space = argv0.indexOf(' ');
    if (space > 0) names << argv0.left(space);
    return names;
}

// The executable path of a process whose exe link we may not read: what it was started as when
// that agrees with the kernel's name (programs may rewrite their argv, so anything else is not
// trusted), else the kernel's name.
QByteArray commFromCmdline(const QByteArray& cmdline, const QByteArray& kernelName) {
    for (const QByteArray& name : startedAs(cmdline))
        if (agreesWithKernelName(lastComponent(name), kernelName)) return name;
    return kernelName;
}

// Whether path is the file the process whose /proc directory is pidFd runs.
bool runsFile(int pidFd, const QByteArray& path) {
    struct stat exe {};
    struct stat other {};
    return ::fstatat(pidFd, "exe", &exe, 0) == 0 && ::stat(path.constData(), &other) == 0 &&
           exe.st_dev == other.st_dev && exe.st_ino == other.st_ino;
}

// The systemd unit or slice the desktop started the process's app in: the innermost app-…
// component of its systemd cgroup path (the unified hierarchy's "0::" line, or the "name=systemd"
// one of the legacy layout). Empty when there is none.
QString appUnitFromCgroup(QByteArrayView text) {
    QByteArrayView path;
    while (!text.isEmpty()) {
        const qsizetype eol = text.indexOf('\n');
        const QByteArrayView line = eol < 0 ? text : text.first(eol);
        text = eol < 0 ? QByteArrayView() : text.sliced(eol + 1);
        const qsizetype colon = line.indexOf(':');
        const qsizetype second = colon < 0 ? -1 : line.indexOf(':', colon + 1);
        if (second < 0) continue;
        const QByteArrayView controllers = line.sliced(colon + 1, second - colon - 1);
        if (controllers.isEmpty() || controllers == "name=systemd") {
            path = line.sliced(second + 1);
            if (!controllers.isEmpty()) break; // the legacy layout's systemd line decides
        }
    }
    while (!path.isEmpty()) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArrayView component = path.sliced(slash + 1);
        path = path.first(std::max<qsizetype>(slash, 0));
        if (component.startsWith("app-") &&
            (component.endsWith(".scope") || component.endsWith(".service") || component.endsWith(".slice")))
            return textOfBytes(component);
    }
    return {};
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
// (dumpable off), whose files belong to root: then its status tells the real owner. pidFd is the
// process's /proc directory, so the status read is that same process's.
qint64 ownerUid(int pidFd, uid_t fileOwner) {
    if (fileOwner != 0 || ::getuid() == 0) return fileOwner;
    QByteArray status;
    if (!readFileAt(pidFd, "status", status)) return fileOwner;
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

// Reads a small file below dirfd into buf in one call; its length, or -1 when it cannot be read.
ssize_t readSmall(int dirfd, const char* path, char* buf, size_t size) {
    // Non-blocking: a FIFO in a /proc fixture reads nothing instead of waiting for a writer.
    const UniqueFd fd(::openat(dirfd, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return -1;
    ssize_t n;
    do {
        n = ::read(fd.get(), buf, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::optional<StatFields> readStat(int dirfd, const char* path) {
    char stat[2048];
    const ssize_t n = readSmall(dirfd, path, stat, sizeof stat);
    if (n <= 0) return std::nullopt;
    return parseStat(stat, static_cast<size_t>(n));
}

// What a process keeps for as long as it runs: read once per process instance. An exec keeps the
// pid and the start time but gives the kernel a new name, so the name is part of the key too.
struct Lasting {
    qint64 startTicks = 0;
    QByteArray kernelName;
    QString comm;
    QString args;
    QString appUnit;
    bool exeReadable = false;
    bool kernelThread = false; // left out of the list
    qint64 uid = -1;           // the owner's real user id; -1 when unknown
    // The share of its status footprint that smaps_rollup counted, and the footprint run that
    // last measured it (0: never).
    std::optional<double> share;
    qint64 shareRun = 0;
    // What the last read of its stat file gave that can change: given again while its memory
    // figures stay the same and nothing asks for its CPU time.
    qint32 ppid = 0;
    qint64 cpuTicks = 0;
    // The text of its statm file at the last read; empty when it has none to read.
    QByteArray statm;
    // Whether its CPU time is read in every listing, as the rule last given decided.
    CpuTimeRule trackedBy = nullptr;
    bool tracked = false;
    // The process's statm file (or, without one, its stat file), kept open: reading it again skips
    // the path lookup, the open and the close, about half the cost of a listing, and once the
    // process has ended it reads nothing, even when its pid is taken by another. -1 when not kept.
    int keptFd = -1;
    bool keptIsStatm = false;
    // The inode number of the process's /proc directory. While a file of it is kept open the
    // directory stays in the kernel's cache with this number; a process that takes the pid later
    // gets a directory of its own, with another number.
    ino_t dirIno = 0;
    // The listing that last saw it.
    qint64 listing = 0;
};

// Whether a fresh read of a known process's stat file shows it still running, as the program it
// was: a zombie has given up its executable and is read afresh, as the list always showed it.
bool isStillKnown(const std::optional<StatFields>& st, const Lasting& known) {
    return st && st->state != 'Z' && st->state != 'X' && st->startTicks == known.startTicks &&
           st->name == known.kernelName;
}

// Takes what can change from a read of the process's stat file.
void takeStat(Lasting& l, const StatFields& st) {
    l.ppid = static_cast<qint32>(st.ppid);
    l.cpuTicks = st.utime + st.stime;
}

// Kept stat files sit at this number and above, out of the way of code that can only handle
// descriptors below 1024 (select).
constexpr int keptFdFloor = 1024;
constexpr rlim_t keptFdCeiling = 65536;

// How many stat files may be kept open: the room above keptFdFloor, less a reserve, with the soft
// limit on open files raised towards the hard limit once.
int keptFdRoom() {
    static const int room = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
        const rlim_t wanted = std::min(limit.rlim_max, keptFdCeiling);
        if (limit.rlim_cur < wanted) {
            rlimit raised = limit;
            raised.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        const long soft = static_cast<long>(std::min(limit.rlim_cur, keptFdCeiling));
        return static_cast<int>(std::max(0L, soft - keptFdFloor - 256));
    }();
    return room;
}

// The lasting facts of the processes of the last listing, of the /proc root they came from.
struct LastingCache {
    QMutex mutex;
    QString root;
    QHash<qint32, Lasting> byPid;
    int keptFds = 0;
    qint64 footprintRuns = 0;
    qint64 listings = 0;

    void release(Lasting& l) {
        if (l.keptFd < 0) return;
        ::close(l.keptFd);
        l.keptFd = -1;
        --keptFds;
    }
    void clear() {
        for (Lasting& l : byPid)
            release(l);
        byPid.clear();
    }
    // Forgets a process that has ended, or that another has taken the pid of; the entry after it.
    QHash<qint32, Lasting>::iterator forget(QHash<qint32, Lasting>::iterator it, QSet<qint32>& ended) {
        ended.insert(it.key());
        release(*it);
        return byPid.erase(it);
    }
    // Forgets the processes that the given listing did not see: they have ended.
    void dropUnseen(qint64 listing, QSet<qint32>& ended) {
        for (auto it = byPid.begin(); it != byPid.end();)
            it = it->listing == listing ? std::next(it) : forget(it, ended);
    }
};

LastingCache& lastingCache() {
    static LastingCache cache;
    return cache;
}

// Reads a small /proc file again through its kept descriptor into buf; its length, or -1.
ssize_t reread(int fd, char* buf, size_t size) {
    ssize_t n;
    do {
        n = ::pread(fd, buf, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The stat file of a process read again through its kept descriptor.
std::optional<StatFields> rereadStat(int fd) {
    char stat[2048];
    const ssize_t n = reread(fd, stat, sizeof stat);
    if (n <= 0) return std::nullopt;
    return parseStat(stat, static_cast<size_t>(n));
}

// The memory figures of /proc/[pid]/statm, in pages.
struct Statm {
    qint64 size = 0;
    qint64 resident = 0;
    qint64 shared = 0; // file-backed and shared-memory pages among the resident ones
};

std::optional<Statm> parseStatm(const char* text, size_t size) {
    const char* p = text;
    const char* end = text + size;
    qint64 values[3] = {};
    for (qint64& value : values) {
        while (p < end && *p == ' ')
            ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\n')
            ++p;
        const std::optional<qint64> v = parseInt(start, p);
        if (!v || *v < 0) return std::nullopt;
        value = *v;
    }
    return Statm{values[0], values[1], values[2]};
}

// A process's statm text, as one short read of at most this many bytes.
constexpr size_t statmBytes = 128;

ProcEntry entryFrom(qint32 pid, qint32 ppid, qint64 cpuTicks, qint64 startTicks, qint64 rssPages,
                    double uptime) {
    ProcEntry e;
    e.pid = pid;
    e.ppid = ppid;
    e.rssKB = rssPages * pageKB();
    const double started = static_cast<double>(startTicks) / clockTicks();
    e.ageSec = std::max<qint64>(0, static_cast<qint64>(uptime - started));
    e.cpuSec = static_cast<double>(cpuTicks) / clockTicks();
    e.startTicks = startTicks;
    return e;
}

// Resident size from statm where it was read (the same figure as stat's), and what the process
// holds for itself: its resident pages less the shared ones.
void applyStatm(ProcEntry& e, const std::optional<Statm>& m) {
    if (!m) return;
    e.rssKB = m->resident * pageKB();
    e.privateKB = std::max<qint64>(0, m->resident - m->shared) * pageKB();
}

// The executable path and, for the programs whose arguments the rules read, the command line of
// the process whose /proc directory is pidFd. Absent when the process ended while it was read.
std::optional<Lasting> readLasting(int pidFd, const StatFields& st) {
    Lasting l;
    l.startTicks = st.startTicks;
    l.kernelName = st.name;
    takeStat(l, st);
    QByteArray cmdline;
    bool haveCmdline = false;
    QByteArray comm;
    char link[PATH_MAX];
    const ssize_t linkSize = ::readlinkat(pidFd, "exe", link, sizeof link);
    l.exeReadable = linkSize > 0 && linkSize < static_cast<ssize_t>(sizeof link);
    if (l.exeReadable) {
        comm = QByteArray(link, linkSize);
        // A binary replaced on disk (an update) while it runs is still the program it was.
        static constexpr QByteArrayView deleted(" (deleted)");
        if (comm.endsWith(deleted)) comm.chop(deleted.size());
        // Started through a link of another name (sh, c++, python3, Debian's redis-server for
        // redis-check-rdb), the link is the program the user knows: take what it was started as
        // when that names the link by an absolute path, or is the very file it runs.
        if (!agreesWithKernelName(lastComponent(comm), st.name)) {
            haveCmdline = readFileAt(pidFd, "cmdline", cmdline);
            for (const QByteArray& name : startedAs(cmdline))
                if (agreesWithKernelName(lastComponent(name), st.name) || runsFile(pidFd, name)) {
                    comm = name;
                    break;
                }
        }
    } else {
        if (!readFileAt(pidFd, "cmdline", cmdline)) return std::nullopt; // ended while we read it
        haveCmdline = true;
        comm = commFromCmdline(cmdline, st.name);
    }
    l.comm = textOfBytes(comm); // names not valid UTF-8 must not merge into one

    // Started through a link of another name, the kernel's name is the one the user typed.
    if (isArgsProgram(lastComponent(comm)) || isArgsProgram(st.name)) {
        if (!haveCmdline) haveCmdline = readFileAt(pidFd, "cmdline", cmdline);
        if (haveCmdline) l.args = argsFromCmdline(cmdline);
    }
    return l;
}

// The systemd unit of the app of the process whose /proc directory is pidFd; empty when none.
QString readAppUnit(int pidFd) {
    // One short read: a cgroup path is a few hundred bytes. A cut-off last line is not used.
    char cgroup[4096];
    const ssize_t n = readSmall(pidFd, "cgroup", cgroup, sizeof cgroup);
    if (n <= 0) return {};
    QByteArrayView text(cgroup, n);
    if (size_t(n) == sizeof cgroup) text = text.first(std::max<qsizetype>(0, text.lastIndexOf('\n')));
    return appUnitFromCgroup(text);
}

// The facts a process keeps while it lives, given to its entry.
void fillLasting(ProcEntry& e, const Lasting& l) {
    e.comm = l.comm;
    e.args = l.args;
    e.appUnit = l.appUnit;
    e.uid = l.uid;
}

// Reads one process below the /proc directory rootFd from scratch, its files read relative to its
// own directory so that they all come from the same process. Absent when it is gone (or, with
// skipKernelThreads, when it is a kernel thread).
// cache: where its statm (or stat) file may be kept open (the listing), or null (a one-off read,
// which needs neither its app's unit nor its memory figures and reads neither).
std::optional<std::pair<ProcEntry, Lasting>> readProcess(int rootFd, qint32 pid, double uptime,
                                                         bool skipKernelThreads, LastingCache* cache) {
    char path[32];
    std::snprintf(path, sizeof path, "%d", pid);
    const UniqueFd pidDir(::openat(rootFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!pidDir.valid()) return std::nullopt;
    const int pidFd = pidDir.get();
    std::optional<std::pair<ProcEntry, Lasting>> result;
    const UniqueFd statFd(::openat(pidFd, "stat", O_RDONLY | O_CLOEXEC));
    UniqueFd statmFd;
    const std::optional<StatFields> st = statFd.valid() ? rereadStat(statFd.get()) : std::nullopt;
    if (st) {
        std::optional<Lasting> l;
        std::optional<Statm> mem;
        // Kernel threads hold no user memory and cannot be asked to quit; they are remembered
        // only so that the next listing skips them as cheaply.
        if (skipKernelThreads && (st->flags & kernelThreadFlag)) {
            l.emplace();
            l->startTicks = st->startTicks;
            l->kernelName = st->name;
            l->kernelThread = true;
        } else {
            l = readLasting(pidFd, *st);
            if (l && cache) l->appUnit = readAppUnit(pidFd);
            // The stat file belongs to the process's user (to root for a non-dumpable one). A
            // kernel thread left out needs no owner: as root's, it would cost a status read.
            struct stat owner {};
            if (l && ::fstat(statFd.get(), &owner) == 0) l->uid = ownerUid(pidFd, owner.st_uid);
            if (l && cache) statmFd.reset(::openat(pidFd, "statm", O_RDONLY | O_CLOEXEC | O_NONBLOCK));
            char statm[statmBytes];
            const ssize_t n = statmFd.valid() ? reread(statmFd.get(), statm, sizeof statm) : -1;
            mem = n > 0 ? parseStatm(statm, size_t(n)) : std::nullopt;
            if (mem) l->statm = QByteArray(statm, n);
        }
        if (l) {
            ProcEntry e = entryFrom(pid, static_cast<qint32>(st->ppid), st->utime + st->stime, st->startTicks,
                                    st->rssPages, uptime);
            applyStatm(e, mem);
            fillLasting(e, *l);
            if (cache && cache->keptFds < keptFdRoom()) {
                l->keptIsStatm = mem.has_value();
                l->keptFd = ::fcntl(mem ? statmFd.get() : statFd.get(), F_DUPFD_CLOEXEC, keptFdFloor);
                if (l->keptFd >= 0) ++cache->keptFds;
            }
            result.emplace(std::move(e), std::move(*l));
        }
    }
    return result;
}

// The sum in bytes of three "Key: N kB" lines of a /proc text (smaps_rollup, status); absent
// without the first key, the others count 0 when missing.
std::optional<double> sumOfKB(const char* text, size_t size, QByteArrayView first, QByteArrayView second,
                              QByteArrayView third) {
    std::optional<qint64> required;
    // Summed as reals: figures near the 64-bit limit would overflow an integer sum.
    double others = 0;
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(eol - p)));
        if (colon) {
            const QByteArrayView key(p, colon - p);
            if (key == first)
                required = parseInt(colon + 1, eol);
            else if (key == second || key == third)
                others += static_cast<double>(parseInt(colon + 1, eol).value_or(0));
        }
        p = eol + 1;
    }
    if (!required) return std::nullopt;
    return (static_cast<double>(*required) + others) * 1024.0;
}

} // namespace

// The non-proportional counterpart of the smaps_rollup footprint, from /proc/[pid]/status:
// resident anonymous and shared-memory pages plus swap (RssAnon + RssShmem + VmSwap), in bytes.
std::optional<double> footprintFromStatus(const char* text, size_t size) {
    return sumOfKB(text, size, "RssAnon", "RssShmem", "VmSwap");
}

namespace {

// Footprints of our own processes, the biggest by resident size first. Every one of them gets the
// cheap status figure; for the first few it is turned proportional by the share of it that
// smaps_rollup gave for that process. smaps_rollup costs in step with the memory mapped (tens of
// milliseconds for gigabytes), so each run measures it for one of them only, the one measured
// longest ago, and the shares of the others stand until their turn comes. Every further status
// read would cost as much as a read of the listing, so the many small processes of a crowded
// machine count by their private memory from statm.
void readFootprints(int rootFd, QList<ProcEntry>& list, LastingCache& cache) {
    const qint64 run = ++cache.footprintRuns;
    // Only the processes whose exe link we may read are ours to measure.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (const auto l = cache.byPid.constFind(list[i].pid); l != cache.byPid.constEnd() && l->exeReadable)
            order.append(i);
    const qsizetype measured = std::min(order.size(), measuredFootprints);
    std::partial_sort(
        order.begin(), order.begin() + measured, order.end(), [&list](qsizetype a, qsizetype b) {
            return list[a].rssKB != list[b].rssKB ? list[a].rssKB > list[b].rssKB : list[a].pid < list[b].pid;
        });
    char path[48];
    char status[4096];
    Lasting* due = nullptr;
    ProcEntry* dueEntry = nullptr;
    double dueFull = 0; // its status figure
    for (qsizetype rank = 0; rank < measured; ++rank) {
        ProcEntry& e = list[order[rank]];
        std::snprintf(path, sizeof path, "%d/status", e.pid);
        const ssize_t n = readSmall(rootFd, path, status, sizeof status);
        if (n > 0) e.footprint = footprintFromStatus(status, static_cast<size_t>(n));
        if (rank >= proportionalFootprints) continue;
        const auto l = cache.byPid.find(e.pid);
        if (l == cache.byPid.end()) continue;
        if (!due || l->shareRun < due->shareRun) {
            due = &*l;
            dueEntry = &e;
            dueFull = e.footprint.value_or(0);
        }
        if (l->share && e.footprint) e.footprint = *e.footprint * *l->share;
    }
    if (!due) return;
    due->shareRun = run;
    QByteArray rollup;
    std::snprintf(path, sizeof path, "%d/smaps_rollup", dueEntry->pid);
    const std::optional<double> proportional =
        readFileAt(rootFd, path, rollup) ? footprintFromSmapsRollup(rollup) : std::nullopt;
    if (!proportional) return;
    due->share =
        dueFull > 0 ? std::optional<double>(std::clamp(*proportional / dueFull, 0.0, 1.0)) : std::nullopt;
    dueEntry->footprint = proportional;
}

// Whether the rule asks for the process's CPU time in every listing: decided once per process
// instance, from its executable and command line.
bool isTracked(Lasting& l, CpuTimeRule rule) {
    if (!rule || l.kernelThread) return false;
    if (l.trackedBy != rule) {
        l.trackedBy = rule;
        l.tracked = rule(l.comm, l.args);
    }
    return l.tracked;
}

// The processes listed with the parent and CPU time of an earlier listing get their stat file
// read after all where those are needed: the parent of one whose parent has ended (it was given
// another), and both for one that runs below a process whose CPU time the rule asks for (the
// idle rule reads a build tool's descendants too). One that turns out to run another program
// now (an exec) is read afresh; one that has ended is marked with pid 0.
void refreshRemembered(int rootFd, QList<ProcEntry>& list, const QList<qsizetype>& remembered,
                       const QList<qsizetype>& tracked, const QSet<qint32>& ended, LastingCache& cache,
                       double uptime) {
    QSet<qsizetype> refreshed;
    const auto refresh = [&](qsizetype i) {
        if (refreshed.contains(i)) return;
        refreshed.insert(i);
        ProcEntry& e = list[i];
        const auto known = cache.byPid.find(e.pid);
        if (known == cache.byPid.end()) return;
        char path[32];
        std::snprintf(path, sizeof path, "%d/stat", e.pid);
        const std::optional<StatFields> st = readStat(rootFd, path);
        if (isStillKnown(st, *known)) {
            takeStat(*known, *st);
            e.ppid = known->ppid;
            e.cpuSec = static_cast<double>(known->cpuTicks) / clockTicks();
            return;
        }
        const ino_t dirIno = known->dirIno;
        const qint64 listing = known->listing;
        cache.release(*known);
        cache.byPid.erase(known);
        auto read = readProcess(rootFd, e.pid, uptime, true, &cache);
        if (!read || read->second.kernelThread) {
            e.pid = 0;
            return;
        }
        read->second.dirIno = dirIno;
        read->second.listing = listing;
        cache.byPid.insert(read->first.pid, std::move(read->second));
        e = std::move(read->first);
    };
    if (!ended.isEmpty())
        for (const qsizetype i : remembered)
            if (ended.contains(list[i].ppid)) refresh(i);
    if (tracked.isEmpty()) return;
    QHash<qint32, QList<qsizetype>> children;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].pid != 0) children[list[i].ppid].append(i);
    QSet<qint32> below;
    QList<qint32> stack;
    for (const qsizetype i : tracked)
        stack.append(list[i].pid);
    while (!stack.isEmpty()) {
        for (const qsizetype child : children.value(stack.takeLast()))
            if (!below.contains(list[child].pid)) {
                below.insert(list[child].pid);
                stack.append(list[child].pid);
            }
    }
    for (const qsizetype i : remembered)
        if (below.contains(list[i].pid)) refresh(i);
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
    {
        QMutexLocker lock(&rootMutex);
        procRootValue = root;
    }
    // Set again, even to the same tree, nothing from before is known.
    LastingCache& cache = lastingCache();
    QMutexLocker lock(&cache.mutex);
    cache.clear();
    cache.root.clear();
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

QList<ProcEntry> listProcesses(bool withFootprints, CpuTimeRule cpuTimeRule) {
    const QString rootPath = procRoot();
    DIR* dir = ::opendir(QFile::encodeName(rootPath).constData());
    if (!dir) return {};
    const int rootFd = ::dirfd(dir);
    const std::optional<double> uptime = readUptime(rootFd);
    QList<ProcEntry> list;
    if (uptime) {
        LastingCache& cache = lastingCache();
        QMutexLocker lock(&cache.mutex);
        if (cache.root != rootPath) {
            cache.clear();
            cache.root = rootPath;
        }
        const qint64 listing = ++cache.listings;
        list.reserve(cache.byPid.size() + 64);
        QList<qsizetype> remembered; // listed with the parent and CPU time of an earlier listing
        QList<qsizetype> tracked;    // whose CPU time the rule asks for
        QSet<qint32> ended;          // the pids of processes forgotten in this listing
        char path[32];
        while (const dirent* entry = ::readdir(dir)) {
            const std::optional<qint32> pid = pidFromName(entry->d_name);
            if (!pid) continue;
            auto known = cache.byPid.find(*pid);
            // Another directory under a known pid is another process.
            if (known != cache.byPid.end() && known->dirIno != entry->d_ino) {
                cache.forget(known, ended);
                known = cache.byPid.end();
            }
            if (known != cache.byPid.end()) {
                // A kernel thread whose directory is still the one seen before is still that
                // thread: it is not read at all.
                if (known->kernelThread && known->keptFd >= 0) {
                    known->listing = listing;
                    continue;
                }
                // A known process costs one read of its statm file. Its stat file is read too
                // when its memory figures changed (an exec gives it new ones), when it has no
                // memory left (a zombie) and when the rule asks for its CPU time.
                std::optional<Statm> mem;
                bool gone = false;
                bool changed = true;
                if (!known->statm.isEmpty()) {
                    char statm[statmBytes];
                    ssize_t n;
                    if (known->keptIsStatm && known->keptFd >= 0) {
                        n = reread(known->keptFd, statm, sizeof statm);
                    } else {
                        std::snprintf(path, sizeof path, "%d/statm", *pid);
                        n = readSmall(rootFd, path, statm, sizeof statm);
                    }
                    gone = n <= 0;
                    if (!gone) {
                        const QByteArrayView text(statm, n);
                        changed = text != QByteArrayView(known->statm);
                        if (changed) known->statm = text.toByteArray();
                        mem = parseStatm(statm, size_t(n));
                    }
                }
                const bool zombie = mem && mem->size == 0 && mem->resident == 0;
                const bool cpuAsked = isTracked(*known, cpuTimeRule);
                if (mem && !changed && !zombie && !cpuAsked) {
                    known->listing = listing;
                    ProcEntry e =
                        entryFrom(*pid, known->ppid, known->cpuTicks, known->startTicks, 0, *uptime);
                    applyStatm(e, mem);
                    fillLasting(e, *known);
                    remembered.append(list.size());
                    list.append(std::move(e));
                    continue;
                }
                std::optional<StatFields> st;
                if (!gone && known->keptFd >= 0 && !known->keptIsStatm) {
                    st = rereadStat(known->keptFd);
                } else if (!gone) {
                    std::snprintf(path, sizeof path, "%d/stat", *pid);
                    st = readStat(rootFd, path);
                }
                if (!st && known->keptFd < 0) continue; // ended
                // A process that has ended but is not yet reaped (a zombie) is read afresh.
                if (isStillKnown(st, *known)) {
                    known->listing = listing;
                    takeStat(*known, *st);
                    if (known->kernelThread) continue;
                    ProcEntry e = entryFrom(*pid, known->ppid, known->cpuTicks, known->startTicks,
                                            st->rssPages, *uptime);
                    applyStatm(e, mem);
                    fillLasting(e, *known);
                    if (cpuAsked) tracked.append(list.size());
                    list.append(std::move(e));
                    continue;
                }
                // Ended (a kept file reads nothing then), yet the pid is listed: another
                // process, or another program after an exec, may have it now.
                cache.forget(known, ended);
            }
            if (auto read = readProcess(rootFd, *pid, *uptime, true, &cache)) {
                if (!read->second.kernelThread) {
                    if (isTracked(read->second, cpuTimeRule)) tracked.append(list.size());
                    list.append(std::move(read->first));
                }
                read->second.dirIno = entry->d_ino;
                read->second.listing = listing;
                cache.byPid.insert(*pid, std::move(read->second));
            }
        }
        // What is left unseen belongs to processes that have ended.
        cache.dropUnseen(listing, ended);
        refreshRemembered(rootFd, list, remembered, tracked, ended, cache, *uptime);
        list.removeIf([](const ProcEntry& e) { return e.pid == 0; });
        if (withFootprints) readFootprints(rootFd, list, cache);
    }
    ::closedir(dir);
    std::sort(list.begin(), list.end(), [](const ProcEntry& a, const ProcEntry& b) { return a.pid < b.pid; });
    return list;
}

QStringList commandLines() {
    QStringList lines;
    DIR* dir = ::opendir(QFile::encodeName(procRoot()).constData());
    if (!dir) return lines;
    const int rootFd = ::dirfd(dir);
    char path[32];
    QByteArray cmdline;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<qint32> pid = pidFromName(entry->d_name);
        if (!pid) continue;
        std::snprintf(path, sizeof path, "%d/cmdline", *pid);
        // Kernel threads and zombies have an empty command line.
        if (readFileAt(rootFd, path, cmdline) && !cmdline.isEmpty()) lines.append(argsFromCmdline(cmdline));
    }
    ::closedir(dir);
    return lines;
}

std::optional<double> footprintFromSmapsRollup(const QByteArray& text) {
    return sumOfKB(text.constData(), static_cast<size_t>(text.size()), "Pss_Anon", "Pss_Shmem", "SwapPss");
}

std::optional<ProcIdentity> processIdentity(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    const QByteArray root = QFile::encodeName(procRoot());
    const UniqueFd rootFd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) return std::nullopt;
    // Always read afresh: this is what is checked before a process is asked to quit.
    const auto read = readProcess(rootFd.get(), pid, 0, false, nullptr);
    if (!read) return std::nullopt;
    return ProcIdentity{read->second.comm, read->second.startTicks};
}

} // namespace kv::platform
