#pragma once
// The history in words: the times of its records, and the last reboot and cleanup in lines.
#include "core/historyrecord.h"

#include <QLocale>
#include <QStringList>

namespace kv {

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
