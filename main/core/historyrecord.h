#pragma once
// One record of the history file: periodic samples, the first values after a reboot, and the
// values before and after a cleanup, each one compact JSON object on a line of its own.
#include "core/types.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace kv {

struct HistoryRecord {
    double t = 0;
    QString kind; // "sample", "boot" or "clean"
    double swapUsed = 0;
    double swapTotal = 0;
    double compressed = 0;
    double diskFree = 0;
    qint64 kernel = 1;
    double bootTime = 0;
    QString note;
    // The state before a cleanup; present together in "clean" records only.
    std::optional<double> preSwapUsed;
    std::optional<double> preCompressed;
    std::optional<double> preDiskFree;
    std::optional<qint64> preKernel;
    // Which plans a cleanup ran (cleanupPlan* words), so readers need not guess from the note,
    // whose plan titles are in the UI language. Written as "plans" only when not empty.
    QStringList plans;

    // A record of now from after; the pre values come from before when it is given.
    static HistoryRecord make(const Snapshot& after, const QString& kind, const QString& note,
                              const Snapshot* before = nullptr, const QStringList& plans = {});
    // The same at the time now for a machine booted at boot (read once by the caller).
    static HistoryRecord makeAt(double now, double boot, const Snapshot& after, const QString& kind,
                                const QString& note, const Snapshot* before = nullptr,
                                const QStringList& plans = {});

    // The compact JSON line without its line feed; absent when a number cannot be written in JSON.
    std::optional<QByteArray> toJsonLine() const;
    // Absent unless line is valid UTF-8 holding one JSON object with the nine required keys.
    static std::optional<HistoryRecord> fromJsonLine(const QByteArray& line);
};

// The kinds of record.
inline const QString historyKindSample = QStringLiteral("sample");
inline const QString historyKindBoot = QStringLiteral("boot");
inline const QString historyKindClean = QStringLiteral("clean");

// The plan words of a cleanup record (the same words the command line takes as cleanup kinds).
inline const QString cleanupPlanSims = QStringLiteral("sims");
inline const QString cleanupPlanProcs = QStringLiteral("procs");
inline const QString cleanupPlanDevs = QStringLiteral("devs");
inline const QString cleanupPlanStorage = QStringLiteral("storage");
inline const QString cleanupPlanTrash = QStringLiteral("trash");
// Whether a "clean" record freed memory (simulators, idle build tools, emulators and Gradle), as
// opposed to storage or the Trash. Records without plan words are judged by their note.
bool isMemoryCleanup(const HistoryRecord& record);

} // namespace kv
