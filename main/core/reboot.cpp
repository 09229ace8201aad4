#include "core/reboot.h"

#include "core/clock.h"
#include "core/groups.h"
#include "core/history.h"
#include "core/levels.h"
#include "core/snapshot.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

double limitFor(const QString& name) {
    if (name == QLatin1String("WindowServer")) return 2.5 * bytesPerGB;
    if (name == QLatin1String("kernel_task")) return 3 * bytesPerGB;
    return 1.5 * bytesPerGB;
}

bool isSystemPath(const QString& comm) {
    const bool system = comm.startsWith(QLatin1String("/System/")) ||
                        comm.startsWith(QLatin1String("/usr/")) || comm == QLatin1String("kernel_task");
    return system && !comm.contains(QLatin1String(".app/")) && !comm.contains(QLatin1String(".xpc/"));
}

// A whole number with its fraction cut off, as the advice lines show days and percentages.
QString wholeNumber(double value) {
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

} // namespace

QList<SystemProcess> systemProcesses(const Snapshot& snapshot) {
    QList<SystemProcess> found;
    for (const ProcInfo& proc : snapshot.procs)
        if (isSystemPath(proc.comm)) found.append({lastPathComponent(proc.comm), proc.memBytes()});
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
        if (proc.bytes > limitFor(proc.name))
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
