#include "core/reboot.h"

#include "core/clock.h"
#include "core/groups.h"
#include "core/history.h"
#include "core/levels.h"
#include "core/snapshot.h"
#include "platform/displayserver.h"
#include "platform/systemprograms.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

double limitFor(const SystemProcess& proc) {
    // The display server or compositor holds the screen's buffers, as WindowServer does.
    if (proc.displayServer || proc.name == QLatin1String("WindowServer") ||
        platform::isDisplayServer(proc.name))
        return 2.5 * bytesPerGB;
    if (proc.name == platform::kernelProgramName()) return 3 * bytesPerGB;
    return 1.5 * bytesPerGB;
}

// A container's programs run as root but are the user's own work, ended with the container.
bool inContainer(const ProcInfo& proc, const QHash<qint32, const ProcInfo*>& byPid) {
    qint32 pid = proc.ppid;
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        const ProcInfo* parent = byPid.value(pid);
        if (!parent) return false;
        const QString name = lastPathComponent(parent->comm);
        if (name.startsWith(QLatin1String("containerd-shim")) || name == QLatin1String("conmon")) return true;
        pid = parent->ppid;
    }
    return false;
}

// A whole number with its fraction cut off, as the advice lines show days and percentages.
QString wholeNumber(double value) {
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

} // namespace

QList<SystemProcess> systemProcesses(const Snapshot& snapshot) {
    QList<SystemProcess> found;
    QHash<qint32, const ProcInfo*> byPid;
    for (const ProcInfo& proc : snapshot.procs)
        byPid.insert(proc.pid, &proc);
    // Only what a reboot, or the end of the session, gives back: the Mac's system places, and the
    // session's display server or compositor. Another user's service is freed by restarting it,
    // the session's helpers by starting them again; neither is a reason.
    const QSet<qint32> displayServers = platform::sessionDisplayServers();
    for (const ProcInfo& proc : snapshot.procs) {
        if (proc.comm.contains(QLatin1String(".app/")) || proc.comm.contains(QLatin1String(".xpc/")))
            continue;
        const QString name = lastPathComponent(proc.comm);
        if (proc.comm.startsWith(QLatin1String("/System/")) || proc.comm == platform::kernelProgramName()) {
            found.append({name, proc.memBytes()});
        } else if (displayServers.contains(proc.pid)) {
            found.append({name, proc.memBytes(), true});
        } else if (platform::isDisplayServer(name)) {
            // A compositor that another user's container runs is the user's work, not the session's.
            if (proc.uid >= 0 && proc.uid != platform::currentUid() && inContainer(proc, byPid)) continue;
            found.append({name, proc.memBytes()});
        }
    }
    // The kernel's own memory that cannot be given back, as kernel_task on the Mac.
    if (snapshot.kernelMemory > 0) found.append({platform::kernelProgramName(), snapshot.kernelMemory});
    std::sort(found.begin(), found.end(),
              [](const SystemProcess& a, const SystemProcess& b) { return a.bytes > b.bytes; });
    if (found.size() > 3) found.resize(3);
    return found;
}

std::optional<double> lastMemoryCleanupSwapDrop() {
    const QList<HistoryRecord> records = History::load();
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!isMemoryCleanup(*it)) continue;
        // Only the newest memory cleanup counts; an older one says nothing about the swap now.
        if (it->preSwapUsed && *it->preSwapUsed > 0 && Clock::now() - it->t < 3600)
            return (*it->preSwapUsed - it->swapUsed) / *it->preSwapUsed * 100;
        return std::nullopt;
    }
    return std::nullopt;
}

RebootAdvice rebootAdvice(const QList<SystemProcess>& processes, std::optional<double> swapDrop,
                          std::optional<double> daysSinceBoot, double swapUsed, double physicalMemory) {
    const bool swapAtHalf = physicalMemory > 0 && swapUsed >= physicalMemory / 2;
    QStringList reasons;
    for (const SystemProcess& proc : processes) {
        if (proc.bytes > limitFor(proc))
            reasons << proc.name + QStringLiteral(" 가 메모리 ") + formatBytes(proc.bytes) +
                           QStringLiteral(" 를 차지 중 — 앱이 끌 수 없고 재부팅으로만 줄어듭니다");
    }
    if (daysSinceBoot && *daysSinceBoot >= 14 && swapAtHalf)
        reasons << QStringLiteral("켠 지 ") + wholeNumber(*daysSinceBoot) + QStringLiteral("일, 스왑에 ") +
                       formatBytes(swapUsed) + QStringLiteral(" (메모리 ") + formatBytes(physicalMemory) +
                       QStringLiteral("의 절반 이상)를 쓰는 중");
    if (swapDrop && *swapDrop < 5 && swapAtHalf)
        reasons << QStringLiteral("방금 비웠는데도 스왑이 거의 줄지 않았습니다(") + wholeNumber(*swapDrop) +
                       QStringLiteral("%)");

    RebootAdvice advice;
    if (reasons.isEmpty()) {
        advice.lines << QStringLiteral("재부팅 필요 없음 — 아래 비우기와 큰 프로그램 닫기로 됩니다");
        return advice;
    }
    advice.need = true;
    advice.lines << QStringLiteral("재부팅을 권합니다") << reasons;
    return advice;
}

RebootAdvice rebootAdvice(const Snapshot& snapshot) {
    const double boot = bootTime();
    std::optional<double> days;
    if (boot > 0) // 0: the boot time could not be read, so the uptime is unknown
        days = (Clock::now() - boot) / 86400;
    return rebootAdvice(systemProcesses(snapshot), lastMemoryCleanupSwapDrop(), days, snapshot.swapUsed,
                        physicalMemory());
}

} // namespace kv
