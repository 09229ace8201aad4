#pragma once
// The Linux sources of the kernel's memory, swap and process figures: /proc (or a fixture tree
// that tests point it at) read once per sample.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::platform {

// The /proc root every reader uses; "/proc" unless a test points it at a fixture tree.
QString procRoot();
void setProcRoot(const QString& root);
// The /sys root (compressed swap devices); "/sys" unless a test points it elsewhere.
QString sysRoot();
void setSysRoot(const QString& root);

// One process as /proc gives it, in the units of the process list.
struct ProcEntry {
    qint32 pid = 0;
    // The parent and the CPU time as the last read of the process's stat file gave them: in every
    // listing for a process whose CPU time is asked for (see listProcesses) and the processes
    // below it, else when it was first seen, when its memory figures changed and when its parent
    // ended.
    qint32 ppid = 0;
    qint64 rssKB = 0;
    // What the process holds for itself: its resident pages less the file-backed and shared ones
    // (statm), which every process of a library counts again. Absent where statm cannot be read.
    std::optional<qint64> privateKB;
    qint64 ageSec = 0;
    double cpuSec = 0;
    // The executable path: the exe link without a " (deleted)" mark; but when the program was
    // started through a link of another name (the kernel's name for the process differs from the
    // link's target), argv[0] if it is an absolute path of that name. When the exe link cannot
    // be read (another user's process, a zombie): argv[0] when it is an absolute path whose last
    // component agrees with the kernel's name, else that name.
    QString comm;
    // The command line with its separators as spaces; read only for isArgsProgramName() names.
    QString args;
    // The systemd unit or slice the desktop started the process's app in, named after its desktop
    // entry (app-gnome-org.gnome.Terminal-1234.scope, app-org.gnome.Terminal.slice): the
    // innermost app-… component of its cgroup. Empty when there is none.
    QString appUnit;
    qint64 startTicks = 0;
    qint64 uid = -1; // the owner's real user id; -1 when unknown
    // Memory footprint in bytes, when asked for and readable, for the 64 biggest of our own
    // processes by resident size: for the first 8 the proportional figure of smaps_rollup
    // (anonymous and shared-memory pages, each shared page split among its sharers, plus swap),
    // for the others the same pages from status counted in full by each sharer.
    std::optional<double> footprint;
};

// Executable names whose command line the process list carries: the rules that sort and name
// processes look into the arguments of these only.
bool isArgsProgramName(const QString& name);

// Whether a process's CPU time is wanted in every listing, from its executable path and command
// line (ProcEntry::comm and args).
using CpuTimeRule = bool (*)(const QString& comm, const QString& args);

// Every user process (kernel threads left out), ordered by pid; a process that ends while it is
// read is left out. Empty when /proc cannot be read. What cannot change while a process lives
// (its executable, the command line the rules read, its app's unit) is kept from the last listing
// per pid, start time and kernel name, so a process seen before costs one read of its statm file,
// and a kernel thread seen before, while its /proc directory is the same, none. Its stat file is
// read again only where that is needed (see ProcEntry::ppid), and where the memory figures changed
// or are gone: an exec under the same pid and a zombie are noticed so.
// withFootprints: also measure the footprints of the processes whose executable we may read.
// cpuTimeRule: the processes whose CPU time is asked for (with the processes below them); none
// when null.
QList<ProcEntry> listProcesses(bool withFootprints, CpuTimeRule cpuTimeRule = nullptr);

// The command line of every process with one, its separators as spaces, in no fixed order.
QStringList commandLines();

// The footprint of one smaps_rollup text: proportional anonymous and shared-memory pages plus
// the proportional swap (Pss_Anon + Pss_Shmem + SwapPss), in bytes; absent without Pss_Anon.
std::optional<double> footprintFromSmapsRollup(const QByteArray& text);

// The fields of /proc/[pid]/stat that the process list uses.
struct StatFields {
    QByteArray name;
    char state = 0;
    qint64 ppid = 0;
    qint64 flags = 0;
    qint64 utime = 0;
    qint64 stime = 0;
    qint64 startTicks = 0;
    qint64 rssPages = 0;
};
// The parsers of one stat and one status text, as the listing reads them (also for their fuzz
// targets): the stat fields, absent when the text does not hold them all; the status footprint.
std::optional<StatFields> parseStat(const char* text, size_t size);
std::optional<double> footprintFromStatus(const char* text, size_t size);

// What tells one process instance from a later one with the same pid.
struct ProcIdentity {
    QString exe;           // the executable path, as the process list's comm gives it
    qint64 startTicks = 0; // start time in clock ticks since boot (/proc/[pid]/stat field 22)
};
// Absent when the process does not exist (or cannot be read at all).
std::optional<ProcIdentity> processIdentity(qint32 pid);

} // namespace kv::platform
