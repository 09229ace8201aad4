#pragma once
// The plain value records of the measurement core. Behaviour lives in free functions beside them.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace kv {

inline constexpr double bytesPerGB = 1073741824.0;

// One process of a full sample.
struct ProcInfo {
    qint32 pid = 0;
    qint32 ppid = 0;
    qint64 rssKB = 0;  // resident size in units of 1024 bytes
    qint64 ageSec = 0; // seconds since the process started
    double cpuSec = 0; // CPU seconds used so far
    QString comm;      // the executable path
    QString args;      // the full command line, where the sample fills it
    // The systemd unit the desktop started the process's app in (app-….scope, .service, .slice);
    // empty when none. It names the app where the executable names none.
    QString appUnit;
    // Memory footprint in bytes; 0 when unknown. On Linux the measured footprint of the biggest
    // own processes, else what the process holds for itself (resident less shared pages).
    double footprint = 0;
    // Start time in clock ticks since boot, as /proc/[pid]/stat gives it; 0 when unknown.
    // Together with comm it tells a process from a later one that reuses its pid.
    qint64 startTicks = 0;
    qint64 uid = -1; // the owner's user id; -1 when unknown

    double memBytes() const { return footprint > 0 ? footprint : static_cast<double>(rssKB) * 1024.0; }
};

// The process groups, in display order.
enum class Group : int { simulator = 0, android = 1, devtools = 2, gradle = 3, chrome = 4, claude = 5, other = 6 };

struct GroupRow {
    QString title;
    double bytes = 0;
    qint64 count = 0;
};

// One process's CPU history between full samples (times in seconds since 1970).
struct CpuTrack {
    double firstSeen = 0;
    double changedAt = 0;
    double baseCpu = 0;
    double startKey = 0;
};
using TrackTable = QHash<qint32, CpuTrack>;

struct Culprit {
    QString name;
    double bytes = 0;
    qint64 count = 0;
};

// One build-queue job read from its state file.
struct QueueEntry {
    QString name;
    qint32 pid = 0;
    double since = 0;
    QString reason;
};

struct QueueView {
    QList<QueueEntry> running;
    QList<QueueEntry> waiting;
};

// Green, yellow, red: a worse level compares greater.
enum class Level : int { green = 0, yellow = 1, red = 2 };

// One measurement of the machine.
struct Snapshot {
    double swapUsed = 0;
    double swapTotal = 0;
    qint64 kernel = 1;
    double disk = 0;
    double freePct = 60;
    double swapoutRecent = 0;
    double diskNow = 0;
    QList<ProcInfo> procs;
    QList<GroupRow> rows;
    TrackTable tracks;
    QueueView queue;
    QDateTime at = QDateTime::currentDateTime();
    double compressed = 0;
    double kernelMemory = 0; // unreclaimable kernel memory in bytes (SUnreclaim); 0 when unknown

    Level memLevel() const;
    Level diskLevel() const;
    Level level() const;
    QList<qint32> queuePids() const;
    double groupBytes(Group group) const;
};

// One process of a memory user as the dashboard lists it.
struct DashProc {
    qint32 pid = 0;
    QString name;
    QString owner;
    QString comm;
    double bytes = 0;
    bool canQuit = false;
    qint64 startTicks = 0; // see ProcInfo::startTicks
};

} // namespace kv
