#pragma once
// The dashboard's one observable store: the application fills it from each measurement, the
// pages read it and write their few navigation fields. Main thread only; never saved.
// An invalid QDateTime stands for the distant past (nothing has happened yet).
#include "core/types.h"
#include "storage/storage.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace kv {

// The dashboard's pages, in declaration order.
enum class DashTab { overview, apps, uninstall, history, tips, ai, guide, settings };
const QList<DashTab>& allDashTabs();
QString dashTabRaw(DashTab tab);
std::optional<DashTab> dashTabFromRaw(const QString& raw);
QString dashTabTitle(DashTab tab);
QString dashTabSymbol(DashTab tab);

struct DashRow {
    QUuid id = QUuid::createUuid();
    QList<DashProc> procs;
    QString raw;
    double bytes = 0;
    qint64 count = 0;
};

struct HistPoint {
    QUuid id = QUuid::createUuid();
    QDateTime date;
    double swapGB = 0;
    double compGB = 0;
    double diskGB = 0;
};

struct CleanRec {
    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString note;
    // The values before the cleanup, each absent when the record does not hold it; a recorded 0
    // is a value like any other.
    std::optional<double> swapFrom;
    double swapTo = 0;
    std::optional<double> diskFrom;
    double diskTo = 0;
    std::optional<double> compFrom;
    double compTo = 0;
    // The plan words of the cleanup (cleanupPlan*); empty in records written before they were kept.
    QStringList plans;
};

struct PendingPlanItem {
    QString title;
    QStringList lines;
    QStringList skips;
};

struct PendingPlan {
    QUuid id = QUuid::createUuid();
    QList<PendingPlanItem> items;
    QString gain;
    bool permanent = false;
    std::function<void(bool)> decide;

    bool hasWork() const;
};

using LabelPaths = QHash<QString, QString>; // culprit label -> app bundle path

// Whether a store field would show the same after a set: a setter given such a value announces
// nothing. Rows and points are compared by what they show, not by their ids, which are made anew
// for every row; the ids of the rows kept stay as they were.
template <typename T>
bool sameShown(const T& a, const T& b) {
    return a == b;
}
inline bool sameShown(const DashProc& a, const DashProc& b) {
    return a.pid == b.pid && a.name == b.name && a.owner == b.owner && a.comm == b.comm && a.bytes == b.bytes &&
           a.canQuit == b.canQuit && a.startTicks == b.startTicks;
}
inline bool sameShown(const StorageItem& a, const StorageItem& b) {
    return a.category == b.category && a.title == b.title && a.path == b.path && a.bytes == b.bytes &&
           a.lastUsed == b.lastUsed && a.rebuildable == b.rebuildable && a.include == b.include &&
           a.note == b.note;
}
template <typename T>
bool sameShown(const QList<T>& a, const QList<T>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameShown(a[i], b[i])) return false;
    return true;
}
inline bool sameShown(const DashRow& a, const DashRow& b) {
    return a.raw == b.raw && a.bytes == b.bytes && a.count == b.count && sameShown(a.procs, b.procs);
}
inline bool sameShown(const HistPoint& a, const HistPoint& b) {
    return a.date == b.date && a.swapGB == b.swapGB && a.compGB == b.compGB && a.diskGB == b.diskGB;
}
inline bool sameShown(const CleanRec& a, const CleanRec& b) {
    return a.date == b.date && a.note == b.note && a.swapFrom == b.swapFrom && a.swapTo == b.swapTo &&
           a.diskFrom == b.diskFrom && a.diskTo == b.diskTo && a.compFrom == b.compFrom &&
           a.compTo == b.compTo && a.plans == b.plans;
}
// A plan carries its answer; every plan set is announced, only "no plan" twice is the same.
inline bool sameShown(const std::optional<PendingPlan>& a, const std::optional<PendingPlan>& b) {
    return !a && !b;
}

#define KV_STORE_FIELD(Type, name, Setter, init)                                                             \
public:                                                                                                      \
    const Type& name() const { return name##_; }                                                             \
    void Setter(const Type& value) {                                                                         \
        if (sameShown(name##_, value)) return;                                                               \
        name##_ = value;                                                                                     \
        emit fieldChanged(QStringLiteral(#name));                                                            \
        emit changed();                                                                                      \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type name##_ = init;

class DashStore : public QObject {
    Q_OBJECT
public:
    explicit DashStore(QObject* parent = nullptr) : QObject(parent) {}

    KV_STORE_FIELD(std::optional<PendingPlan>, pending, setPending, std::nullopt)
    KV_STORE_FIELD(DashTab, selection, setSelection, DashTab::overview)
    KV_STORE_FIELD(int, phase, setPhase, 0)
    KV_STORE_FIELD(QString, resultNote, setResultNote, QString())
    KV_STORE_FIELD(QString, checkedRaw, setCheckedRaw, QString())
    KV_STORE_FIELD(int, score, setScore, 100)
    KV_STORE_FIELD(int, overviewTab, setOverviewTab, 0)
    KV_STORE_FIELD(std::optional<QString>, aiPrefill, setAiPrefill, std::nullopt)
    KV_STORE_FIELD(QList<StorageItem>, storageItems, setStorageItems, {})
    KV_STORE_FIELD(bool, storageScanning, setStorageScanning, false)
    KV_STORE_FIELD(QDateTime, storageAt, setStorageAt, QDateTime())
    KV_STORE_FIELD(QDateTime, checkedAt, setCheckedAt, QDateTime())
    KV_STORE_FIELD(int, levelRaw, setLevelRaw, 0)
    KV_STORE_FIELD(QString, heroRaw, setHeroRaw, QString())
    KV_STORE_FIELD(double, heroBytes, setHeroBytes, 0)
    KV_STORE_FIELD(qint64, heroCount, setHeroCount, 0)
    KV_STORE_FIELD(int, dontKind, setDontKind, 3)
    KV_STORE_FIELD(LabelPaths, appPaths, setAppPaths, {})
    KV_STORE_FIELD(int, tipsTab, setTipsTab, 0)
    KV_STORE_FIELD(std::optional<int>, helpFocus, setHelpFocus, std::nullopt)
    KV_STORE_FIELD(QString, sharedNote, setSharedNote, QString())
    KV_STORE_FIELD(double, swapRecent, setSwapRecent, 0)
    KV_STORE_FIELD(bool, measuring, setMeasuring, true)
    KV_STORE_FIELD(double, diskNow, setDiskNow, 0)
    KV_STORE_FIELD(double, compressed, setCompressed, 0)
    KV_STORE_FIELD(bool, rebootNeeded, setRebootNeeded, false)
    KV_STORE_FIELD(qint64, queueRunning, setQueueRunning, 0)
    KV_STORE_FIELD(qint64, queueWaiting, setQueueWaiting, 0)
    KV_STORE_FIELD(QList<DashRow>, rows, setRows, {})
    KV_STORE_FIELD(QList<HistPoint>, history, setHistory, {})
    KV_STORE_FIELD(QList<CleanRec>, cleanLog, setCleanLog, {})
    // The desktop shows no tray icon: the window says so, and how to open it again.
    KV_STORE_FIELD(bool, trayNote, setTrayNote, false)

public:
    // When history and cleanLog were last read (a plain field: setting it announces nothing).
    QDateTime historyAt;

    // Refreshes history and cleanLog from the history file when they are more than 60 s old.
    void reloadHistory();

    // One update of many fields (a measurement): the fields are announced as they change, as
    // always, and updateFinished follows at its end, so a page that lays out several of them
    // together can do it once. Updates may nest; the outermost one finishes.
    class Update {
    public:
        explicit Update(DashStore& store) : store_(store) { ++store_.updating_; }
        ~Update() {
            if (--store_.updating_ == 0) emit store_.updateFinished();
        }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        DashStore& store_;
    };
    bool updating() const { return updating_ > 0; }

signals:
    void fieldChanged(const QString& name);
    void changed();
    void updateFinished();

private:
    int updating_ = 0;
};

#undef KV_STORE_FIELD

} // namespace kv
