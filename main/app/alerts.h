#pragma once
// After every timer sample: ending build and test tools idle for two hours under red pressure
// with much swap (auto-kill, off by default), and notifications for red memory pressure and low
// disk (alerts, on by default). Each of the three fires at most once every two hours.
#include "core/runner.h"
#include "core/types.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace kv {

inline constexpr double alertInterval = 7200;
inline constexpr double autoKillSwapLimit = 4 * bytesPerGB;
inline constexpr double lowDiskLimit = 15 * bytesPerGB;

// Ends the chosen idle tools: each is checked again right before its signal (the same process as
// in the sample, not a build-queue job or below one as the queue is now) and sent SIGTERM.
void endIdleTools(const QList<ProcInfo>& tools);

class Alerts {
public:
    struct Hooks {
        std::function<void(const QString& title, const QString& body)> notify = kv::notify;
        std::function<void(const QList<ProcInfo>&)> endTools = endIdleTools;
        std::function<QString(const Snapshot&, int kind)> advice; // Planner::advice when empty
    };

    Alerts();
    explicit Alerts(Hooks hooks);

    // The three actions for one snapshot, in order; the current time is read once.
    void check(const Snapshot& snapshot);

    bool alertAllowed(const QString& key, double now) const;
    void setLastAlert(const QString& key, std::optional<double> when);
    std::optional<double> lastAlert(const QString& key) const;

private:
    Hooks hooks_;
    QHash<QString, double> lastAlert_;
};

} // namespace kv
