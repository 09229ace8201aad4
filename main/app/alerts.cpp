/*
 * Turns each snapshot into at most three actions: ending idle build tools, a memory notice and a
 * disk notice. check() judges the pressure level once, then tests each action against its own
 * setting, threshold and key. The actions share only a table of last firing times, which is
 * stamped before a hook runs. Work with outside effects goes through the hooks, so a caller can
 * replace it.
 */
#include "app/alerts.h"

#include "app/planner.h"
#include "core/clock.h"
#include "core/cputrack.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/settings.h"
#include "core/text/text.h"

namespace kv {

void endIdleTools(const QList<ProcInfo>& tools) {
    // A job may have started since the sample: the queue and the process tree are read again.
    const QSet<qint32> guarded = Planner::protectedNow();
    // The start ticks go along with the pid because the system may have given that pid to another
    // process since the sample.
    for (const ProcInfo& p : tools)
        Planner::terminateTarget(PlanTarget{p.pid, p.comm, p.startTicks}, guarded);
}

Alerts::Alerts() = default;

// notify and endTools are called without a test for empty, so replacements must be callable; only
// advice may be left empty.
Alerts::Alerts(Hooks hooks) : hooks_(std::move(hooks)) {}

// A key without an entry is allowed at once. The comparison is strict: after firing at 1000, 8200
// is still refused and 8201 passes.
bool Alerts::alertAllowed(const QString& key, double now) const {
    const auto it = lastAlert_.constFind(key);
    return it == lastAlert_.constEnd() || now - *it > alertInterval;
}

// Passing nothing forgets the key, so its next alert is allowed immediately.
void Alerts::setLastAlert(const QString& key, std::optional<double> when) {
    if (when)
        lastAlert_.insert(key, *when);
    else
        lastAlert_.remove(key);
}

std::optional<double> Alerts::lastAlert(const QString& key) const {
    const auto it = lastAlert_.constFind(key);
    if (it == lastAlert_.constEnd()) return std::nullopt;
    return *it;
}

void Alerts::check(const Snapshot& s) {
    const double now = Clock::now();
    const Level mem = pressureLevel(s.kernel, s.swapoutRecent);
    const auto advice = [this, &s](int kind) {
        return hooks_.advice ? hooks_.advice(s, kind) : Planner::advice(s, kind);
    };

    // Stands before the alerts setting is read, so tools are ended and reported even with alerts
    // off. Swap of exactly the limit counts.
    if (Settings::autoKill() && mem == Level::red && s.swapUsed >= autoKillSwapLimit) {
        const QList<ProcInfo> tools = idleBuildTools(s.procs, s.tracks, s.queuePids(), now, idleEndThreshold);
        const QString key = QStringLiteral("autokill");
        // An empty list leaves the time unstamped, so a later sample that finds idle tools can act
        // without waiting.
        if (!tools.isEmpty() && alertAllowed(key, now)) {
            setLastAlert(key, now);
            hooks_.endTools(tools);
            QStringList names;
            for (const ProcInfo& p : tools)
                names.append(lastPathComponent(p.comm));
            const QString n = QString::number(tools.size());
            log(QStringLiteral("자동 끝내기 ") + n + QStringLiteral("개: ") + names.join(QLatin1Char(',')));
            hooks_.notify(
                appName, isKorean()
                             ? QStringLiteral("메모리 압박 빨강 — 작동하지 않던 빌드·시험 도구 ") + n +
                                   QStringLiteral("개를 끝냈습니다.")
                             : localizedFormat(QStringLiteral("Memory pressure was red, so %@ idle build and "
                                                              "test tools were ended."),
                                               n));
        }
    }

    if (!Settings::alerts()) return;

    // Has its own key, so one red snapshot can bring both this notice and the one about ended
    // tools.
    if (mem == Level::red && alertAllowed(QStringLiteral("swap"), now)) {
        setLastAlert(QStringLiteral("swap"), now);
        const QString recent = formatBytes(s.swapoutRecent);
        hooks_.notify(
            appName + L(QStringLiteral(" — 메모리 압박 빨강"), QStringLiteral(" — memory pressure red")),
            L(QStringLiteral("최근 5분 스왑 쓰기 "), QStringLiteral("Swap writes in the last 5 minutes: ")) +
                recent + QStringLiteral(". ") + advice(0));
        log(QStringLiteral("알림 메모리 빨강 스왑쓰기5분 ") + recent);
    }

    // Independent of memory pressure; free space of exactly the limit does not fire.
    if (s.disk < lowDiskLimit && alertAllowed(QStringLiteral("disk"), now)) {
        setLastAlert(QStringLiteral("disk"), now);
        const QString free = formatBytes(s.disk);
        hooks_.notify(appName + L(QStringLiteral(" — 디스크 여유 "), QStringLiteral(" — disk free ")) + free,
                      advice(1));
        log(QStringLiteral("알림 디스크 ") + free);
    }
}

} // namespace kv
