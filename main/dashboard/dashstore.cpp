/*
 * Answers questions about the dashboard's tabs and turns the history file into the lists the store
 * shows. One table gives each tab its raw word and symbol, and the raw word in turn forms the
 * title's text key for every tab but uninstall. DashStore::reloadHistory loads the records once
 * and builds two lists from them, cleanups with the last record first and points in file order.
 * Both go through the store's setters, which announce a list only when it would show something
 * different.
 */
#include "dashboard/dashstore.h"

#include "core/clock.h"
#include "core/history.h"
#include "core/text/text.h"

namespace kv {
namespace {

struct TabInfo {
    DashTab tab;
    const char* raw;
    const char* symbol;
};

constexpr TabInfo tabInfo[] = {
    {DashTab::overview, "overview", "gauge.with.dots.needle.50percent"},
    {DashTab::apps, "apps", "square.stack.3d.up"},
    {DashTab::uninstall, "uninstall", "trash"},
    {DashTab::history, "history", "chart.xyaxis.line"},
    {DashTab::tips, "tips", "lightbulb"},
    {DashTab::ai, "ai", "bubble.left.and.text.bubble.right"},
    {DashTab::guide, "guide", "book"},
    {DashTab::settings, "settings", "gearshape"},
};

// The enum value is the index, so tabInfo must keep DashTab's declaration order: tips is 4 and
// finds the fifth row.
const TabInfo& info(DashTab tab) {
    return tabInfo[static_cast<int>(tab)];
}

constexpr qsizetype historyPoints = 400;
constexpr qsizetype cleanRows = 30;
constexpr double historyMaxAge = 60;

QDateTime dateOf(double t) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t * 1000.0));
}

} // namespace

const QList<DashTab>& allDashTabs() {
    static const QList<DashTab> tabs = [] {
        QList<DashTab> all;
        for (const TabInfo& t : tabInfo)
            all.append(t.tab);
        return all;
    }();
    return tabs;
}

QString dashTabRaw(DashTab tab) {
    return QString::fromLatin1(info(tab).raw);
}

std::optional<DashTab> dashTabFromRaw(const QString& raw) {
    for (const TabInfo& t : tabInfo)
        if (raw == QLatin1String(t.raw)) return t.tab;
    return std::nullopt;
}

QString dashTabTitle(DashTab tab) {
    if (tab == DashTab::uninstall) return L(QStringLiteral("앱 삭제"), QStringLiteral("Uninstall apps"));
    return uiText(QStringLiteral("nav.") + dashTabRaw(tab));
}

QString dashTabSymbol(DashTab tab) {
    return QString::fromLatin1(info(tab).symbol);
}

// A plan whose items hold only skips has no work.
bool PendingPlan::hasWork() const {
    for (const PendingPlanItem& item : items)
        if (!item.lines.isEmpty()) return true;
    return false;
}

void DashStore::reloadHistory() {
    const QDateTime now = Clock::nowDate();
    // An invalid time is the distant past: the first call of a run always reads the file.
    // A clock set back counts as stale too, so the lists do not freeze until it catches up.
    if (historyAt.isValid()) {
        const qint64 age = historyAt.msecsTo(now);
        // An age of exactly 60000 ms still returns here; 60001 ms or -1 ms reads the file.
        if (age >= 0 && age <= static_cast<qint64>(historyMaxAge * 1000)) return;
    }
    // Stamped before the load, so an empty result also counts as read for the next 60 s.
    historyAt = now;

    const QList<HistoryRecord> records = History::load();

    // These pointers look into records, which must stay alive and unchanged until the log is
    // built.
    QList<const HistoryRecord*> cleans;
    for (const HistoryRecord& r : records)
        if (r.kind == historyKindClean) cleans.append(&r);
    QList<CleanRec> log;
    for (qsizetype i = cleans.size() - 1; i >= 0 && log.size() < cleanRows; --i) {
        const HistoryRecord& r = *cleans[i];
        CleanRec c;
        c.date = dateOf(r.t);
        c.note = r.note;
        c.swapFrom = r.preSwapUsed;
        c.swapTo = r.swapUsed;
        c.diskFrom = r.preDiskFree;
        c.diskTo = r.diskFree;
        c.compFrom = r.preCompressed;
        c.compTo = r.compressed;
        c.plans = r.plans;
        log.append(c);
    }
    setCleanLog(log);

    QList<HistPoint> points;
    // With 1000 records this starts at index 600; with 250 the difference is -150 and the start is
    // 0.
    for (qsizetype i = std::max<qsizetype>(0, records.size() - historyPoints); i < records.size(); ++i) {
        const HistoryRecord& r = records[i];
        HistPoint p;
        p.date = dateOf(r.t);
        p.swapGB = r.swapUsed / bytesPerGB;
        p.compGB = r.compressed / bytesPerGB;
        p.diskGB = r.diskFree / bytesPerGB;
        points.append(p);
    }
    setHistory(points);
}

} // namespace kv
