#pragma once
// The history file: one compact JSON object per line in the support folder, oldest first.
// Periodic samples, the first values after a reboot, and the values before and after a cleanup.
#include "core/types.h"

#include <QByteArray>
#include <QLocale>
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

    // The compact JSON line without its line feed; absent when a number cannot be written in JSON.
    std::optional<QByteArray> toJsonLine() const;
    // Absent unless line is valid UTF-8 holding one JSON object with the nine required keys.
    static std::optional<HistoryRecord> fromJsonLine(const QByteArray& line);
};

// The plan words of a cleanup record (the same words the command line takes as cleanup kinds).
inline const QString cleanupPlanSims = QStringLiteral("sims");
inline const QString cleanupPlanProcs = QStringLiteral("procs");
inline const QString cleanupPlanDevs = QStringLiteral("devs");
inline const QString cleanupPlanStorage = QStringLiteral("storage");
inline const QString cleanupPlanTrash = QStringLiteral("trash");
// Whether a "clean" record freed memory (simulators, idle build tools, emulators and Gradle), as
// opposed to storage or the Trash. Records without plan words are judged by their note.
bool isMemoryCleanup(const HistoryRecord& record);

namespace History {

inline constexpr double sampleInterval = 600;
inline constexpr qsizetype trimAbove = 3000; // the file is trimmed when it holds more records
inline constexpr qsizetype trimKeep = 1500;

QString path();
// Every readable record in file order; a line that is not a record is skipped.
QList<HistoryRecord> load();
// Adds the record as the last line; false when nothing could be written.
bool append(const HistoryRecord& record);
// Writes the first, the periodic or the boot record when one is due.
void sampleIfDue(const Snapshot& snapshot);
// Forgets this run's last record, as at program start.
void resetForTest();

} // namespace History

QList<HistoryRecord> pruneHistory(const QList<HistoryRecord>& records, qsizetype maximum);
// How a moment of the history is written in a UI language: its locale (month names), the day with
// hour and minute ("Mar 5, 09:07", "3월 5일 09:07") and the day alone ("Mar 5").
struct HistoryDateFormat {
    QLocale locale;
    QString dayTime;
    QString day;
};
HistoryDateFormat historyDateFormat(const QString& language);
// A record's time in the language the application provides (Korean until it installs its own).
QString historyTimeText(double t);
// The last reboot and the last cleanup, in Korean.
QStringList historySummaryLines(const QList<HistoryRecord>& records);

} // namespace kv
