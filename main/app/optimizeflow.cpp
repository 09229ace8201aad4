/*
 * Carries one cleanup request from its action code to its report, hopping between the main thread
 * and the work queue. start takes a snapshot and queues buildPlans; confirmPlans, back on the main
 * thread, shows the plans and waits for an answer; a yes queues runAndReport, and finishWork
 * closes the request on the main thread. The first snapshot travels by value through every step,
 * so the plans and the before and after figures rest on the same measurement. busy_ stays set for
 * the whole trip, and each way out clears it through setBusy(false).
 */
#include "app/optimizeflow.h"

#include "app/statusitem.h"
#include "app/welcome.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/history.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/settings.h"
#include "core/text/text.h"
#include "dashboard/dashstore.h"
#include "storage/storage.h"

#include <QTimer>

namespace kv {

// Builds the plans but runs none of them. Codes outside 1 to 6, 0 included, give the three memory
// plans, in the same order as Planner::memoryPlans. Building can start external tools and scan
// storage, so it belongs on the work queue.
PlanSet plansForCode(int code, const Snapshot& before) {
    PlanSet set;
    // The sole way into the set, which keeps a plan and its history word at the same index.
    const auto add = [&set](Plan plan, const QString& word) {
        set.plans.append(std::move(plan));
        set.words.append(word);
    };
    switch (code) {
    case 1:
        add(Planner::sims(before), cleanupPlanSims);
        break;
    case 2:
        add(Planner::procs(before), cleanupPlanProcs);
        break;
    case 3:
        add(Planner::storage(Storage::scan(Settings::keep())), cleanupPlanStorage);
        break;
    case 4:
        add(Planner::devs(before), cleanupPlanDevs);
        break;
    case 5:
        add(Planner::trash(), cleanupPlanTrash);
        break;
    case 6: {
        // The list the storage page last showed; a fresh scan when this run has none.
        const auto last = Storage::lastScan();
        add(Planner::storage(last ? last->items : Storage::scan(Settings::keep())), cleanupPlanStorage);
        break;
    }
    default:
        add(Planner::sims(before), cleanupPlanSims);
        add(Planner::procs(before), cleanupPlanProcs);
        add(Planner::devs(before), cleanupPlanDevs);
        break;
    }
    return set;
}

// Drops a plan together with its word, so the indexes still match: an empty and a full plan with
// words A and B become the full plan with B. A plan that has just skipped lines stays, because it
// tells the user why something is left alone.
PlanSet withoutEmptyPlans(const PlanSet& set) {
    PlanSet kept;
    for (qsizetype i = 0; i < set.plans.size(); ++i) {
        if (set.plans[i].isEmpty()) continue;
        kept.plans.append(set.plans[i]);
        kept.words.append(set.words.value(i));
    }
    return kept;
}

QString pendingGainText(const QList<Plan>& plans) {
    double mem = 0, disk = 0;
    for (const Plan& p : plans) {
        mem += p.mem;
        disk += p.disk;
    }
    return gainText(mem, disk, QStringLiteral(" · "));
}

// The dashboard store, status item, work queue and sampler are held by reference and must outlive
// the flow.
OptimizeFlow::OptimizeFlow(Hooks hooks, Host host, DashStore& dash, StatusItem& item, WorkQueue& work,
                           Sampler& sampler, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), host_(std::move(host)), dash_(dash), item_(item),
      work_(work), sampler_(sampler), back_(this) {}

std::function<bool()> OptimizeFlow::busyProbe() const {
    // The flag alone, and only while it exists: the hook may be called after the flow is gone.
    return [busy = std::weak_ptr<const std::atomic<bool>>(busy_)] {
        const auto flag = busy.lock();
        return flag && flag->load();
    };
}

// Clearing the flag also puts the dashboard back to phase 0; setting it leaves the phase to the
// caller.
void OptimizeFlow::setBusy(bool busy) {
    busy_->store(busy);
    if (!busy) dash_.setPhase(0);
}

void OptimizeFlow::start(int code) {
    if (busy()) {
        // Dropped. A plan that waits for its answer is shown again, so a closed window never
        // leaves the optimizer waiting for good.
        if (dash_.pending()) host_.showDashboard();
        return;
    }
    // The flag is tested and set on the main thread with no event loop in between, so two requests
    // cannot both get past the test.
    setBusy(true);
    dash_.setPhase(1);
    // Read before the title is replaced and handed along by value, since confirmPlans has to put
    // it back.
    const QString savedTitle = item_.title();
    item_.setTitle(QStringLiteral(" ") + uiText(QStringLiteral("work.calc")));
    const Snapshot before = sampler_.snap();
    work_.async([this, code, before, savedTitle] { buildPlans(code, before, savedTitle); });
}

// Runs on the work queue and leaves the title and the dashboard to confirmPlans, which is posted
// to the main thread.
void OptimizeFlow::buildPlans(int code, const Snapshot& before, const QString& savedTitle) {
    const PlanSet set = withoutEmptyPlans(hooks_.plans(code, before));
    back_.post([this, set, code, before, savedTitle] { confirmPlans(set, code, before, savedTitle); });
}

void OptimizeFlow::confirmPlans(const PlanSet& set, int code, const Snapshot& before,
                                const QString& savedTitle) {
    // Restored before the branch, so the title returns whether or not there is something to clean.
    item_.setTitle(savedTitle);
    if (set.plans.isEmpty()) {
        // Cleared before the alert: a modal one such as runModal stays open until the user
        // answers, and requests would be dropped all that time.
        setBusy(false);
        const QString nothing =
            L(QStringLiteral("지금 비울 것이 없습니다"), QStringLiteral("Nothing to clean up right now"));
        dash_.setResultNote(nothing);
        markChecked();
        host_.raiseDashboard();
        hooks_.alert(ModalAlert{nothing,
                                L(QStringLiteral("조건에 맞는 것이 없어 아무것도 하지 않았습니다."),
                                  QStringLiteral("Nothing met the safe conditions, so nothing was done.")),
                                {}});
        return;
    }
    host_.showDashboard();
    PendingPlan pending;
    for (const Plan& p : set.plans)
        pending.items.append(PendingPlanItem{p.title, p.lines, p.skips});
    pending.gain = pendingGainText(set.plans);
    // Code 5 is the trash plan; the other codes are not marked permanent.
    pending.permanent = code == 5;
    pending.decide = [this, set, before](bool answer) { resolvePendingPlan(answer, set, before); };
    dash_.setPending(pending);
}

void OptimizeFlow::resolvePendingPlan(bool answer, const PlanSet& set, const Snapshot& before) {
    dash_.setPending(std::nullopt);
    // A yes keeps the busy flag set through the run; a no ends the request here.
    if (answer) {
        dash_.setPhase(2);
        startRun(set, before);
    } else {
        setBusy(false);
    }
}

void OptimizeFlow::startRun(const PlanSet& set, const Snapshot& before) {
    work_.async([this, set, before] { runAndReport(set, before); });
}

// Runs on the work queue, since the plans and the pause block. The plans run one after another in
// the order shown.
void OptimizeFlow::runAndReport(const PlanSet& set, const Snapshot& before) {
    QStringList results;
    QStringList titles;
    for (const Plan& plan : set.plans) {
        results.append(plan.run());
        titles.append(plan.title);
    }
    // Gives the system time to settle, so the second sample shows the effect of the cleanup.
    work_.pause(hooks_.runPause);
    const Snapshot after = sampler_.sampleAside(true);
    // A failed write is logged and the report still goes out, because the cleanup itself has
    // already happened.
    if (!History::append(HistoryRecord::make(after, historyKindClean, titles.join(QStringLiteral(" + ")),
                                             &before, set.words)))
        log(QStringLiteral("history: cleanup record not written: ") + History::path());
    // The swap and disk lines must stay the last two results, because finishWork picks them by
    // position.
    results.append(L(QStringLiteral("스왑 "), QStringLiteral("Swap ")) + formatBytes(before.swapUsed) +
                   QStringLiteral(" → ") + formatBytes(after.swapUsed));
    results.append(L(QStringLiteral("디스크 여유 "), QStringLiteral("Disk free ")) +
                   formatBytes(before.disk) + QStringLiteral(" → ") + formatBytes(after.disk));
    log(QStringLiteral("비우기 결과: ") + results.join(QStringLiteral(" / ")));
    hooks_.notify(appName + L(QStringLiteral(" — 비우기 끝"), QStringLiteral(" — cleanup finished")),
                  results.join(QStringLiteral(", ")));
    back_.post([this, results] { finishWork(results); });
}

void OptimizeFlow::finishWork(const QStringList& results) {
    // Takes the last two entries: with five results mid starts at 3, leaving swap and disk free.
    // The maximum keeps the start from going negative on a shorter list.
    dash_.setResultNote(uiText(QStringLiteral("work.done")) + QStringLiteral(" · ") +
                        results.mid(std::max<qsizetype>(0, results.size() - 2)).join(QStringLiteral(" · ")));
    setBusy(false);
    host_.refresh();
    // The delay lets the refresh bring in a new hero value before markChecked copies it. With this
    // as context, the timer does nothing once the flow is destroyed.
    QTimer::singleShot(hooks_.markCheckedDelayMs, this, [this] { markChecked(); });
}

void OptimizeFlow::markChecked() {
    dash_.setCheckedRaw(dash_.heroRaw());
    dash_.setCheckedAt(Clock::nowDate());
}

} // namespace kv
