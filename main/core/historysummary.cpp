/*
 * Turns history records into text for display. historyDateFormat picks a locale and date patterns
 * for a language, and historyTimeText applies them to a record's time. historySummaryLines looks
 * backwards for the newest reboot and the newest cleanup and returns one line for each, with a
 * fixed sentence where there is nothing to compare. It relies on the records being in file order,
 * oldest first.
 */
#include "core/historysummary.h"

#include "core/levels.h"
#include "core/text/text.h"

#include <QDateTime>
#include <QHash>
#include <cmath>

namespace kv {
namespace {

struct TimePattern {
    const char* locale;
    const char* dayTime;
    const char* day;
};

// The abbreviated month, day, hour and minute as each language writes them, and the day alone.
const QHash<QString, TimePattern>& timePatterns() {
    static const QHash<QString, TimePattern> table{
        {QStringLiteral("ko"), {"ko_KR", "M월 d일 HH:mm", "M월 d일"}},
        {QStringLiteral("en"), {"en_US", "MMM d, HH:mm", "MMM d"}},
        {QStringLiteral("ja"), {"ja_JP", "M月d日 HH:mm", "M月d日"}},
        {QStringLiteral("zh-Hans"), {"zh_CN", "M月d日 HH:mm", "M月d日"}},
        {QStringLiteral("zh-Hant"), {"zh_TW", "M月d日 HH:mm", "M月d日"}},
        {QStringLiteral("de"), {"de_DE", "d. MMM, HH:mm", "d. MMM"}},
        {QStringLiteral("es"), {"es_ES", "d MMM, HH:mm", "d MMM"}},
        {QStringLiteral("fr"), {"fr_FR", "d MMM HH:mm", "d MMM"}},
        {QStringLiteral("it"), {"it_IT", "d MMM, HH:mm", "d MMM"}},
        {QStringLiteral("pt"), {"pt_BR", "d 'de' MMM, HH:mm", "d 'de' MMM"}},
        {QStringLiteral("vi"), {"vi_VN", "HH:mm, d MMM", "d MMM"}},
        {QStringLiteral("ru"), {"ru_RU", "d MMM, HH:mm", "d MMM"}},
        {QStringLiteral("tr"), {"tr_TR", "d MMM HH:mm", "d MMM"}},
    };
    return table;
}

// Green for 0 and 1, yellow for 2 and 3, red from 4 up.
QString levelWord(qint64 kernel) {
    if (kernel < 2) return QStringLiteral("초록");
    if (kernel < 4) return QStringLiteral("노랑");
    return QStringLiteral("빨강");
}

QString pair(double before, double after) {
    return formatBytes(before) + QStringLiteral(" → ") + formatBytes(after);
}

} // namespace

// The language must match a table key exactly; anything else gets the English entry, so there is
// always a usable format.
HistoryDateFormat historyDateFormat(const QString& language) {
    const auto found = timePatterns().constFind(language);
    const TimePattern pattern =
        found != timePatterns().constEnd() ? found.value() : timePatterns().value(QStringLiteral("en"));
    // The patterns hold Korean, Japanese and Chinese characters and need decoding as UTF-8, while
    // the locale names are plain ASCII.
    return {QLocale(QLatin1String(pattern.locale)), QString::fromUtf8(pattern.dayTime),
            QString::fromUtf8(pattern.day)};
}

QString historyTimeText(double t) {
    // t is in seconds, and rounding keeps the nearest millisecond: 12.3456 becomes 12346.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000.0)));
    const HistoryDateFormat format = historyDateFormat(providedLanguage());
    return format.locale.toString(when, format.dayTime);
}

QStringList historySummaryLines(const QList<HistoryRecord>& records) {
    QStringList lines;

    // The index is kept, not just the record, because the comparison needs the record before it;
    // -1 means no reboot was found.
    qsizetype boot = -1;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records[i].kind == historyKindBoot) {
            boot = i;
            break;
        }
    }
    if (boot < 0) {
        lines << QStringLiteral("재부팅 기록 없음 — 다음 재부팅 때 직전·직후 값을 자동으로 남깁니다");
    } else if (boot == 0) {
        // With the reboot as the oldest record, records[boot - 1] would lie before the start of
        // the list.
        lines << QStringLiteral("지난 재부팅: 직전 기록이 없어 비교할 수 없음");
    } else {
        // The neighbour is taken whatever its kind. prunedIndices keeps the record before each
        // reboot, so a trim does not break this pair.
        const HistoryRecord& before = records[boot - 1];
        const HistoryRecord& after = records[boot];
        lines << QStringLiteral("지난 재부팅(") + historyTimeText(after.t) + QStringLiteral("): 스왑 ") +
                     pair(before.swapUsed, after.swapUsed) + QStringLiteral(", 압축 메모리 ") +
                     pair(before.compressed, after.compressed) + QStringLiteral(", 디스크 여유 ") +
                     pair(before.diskFree, after.diskFree) + QStringLiteral(", 압박 ") +
                     levelWord(before.kernel) + QStringLiteral(" → ") + levelWord(after.kernel);
    }

    // Points into records, which stays unchanged for the whole call.
    const HistoryRecord* clean = nullptr;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records[i].kind == historyKindClean) {
            clean = &records[i];
            break;
        }
    }
    // These three values are dereferenced below, so all must be present. preKernel is not asked
    // for, as this line shows no pressure level. Only the newest cleanup is considered; if it
    // lacks a value, no older one is tried.
    if (!clean || !clean->preSwapUsed || !clean->preCompressed || !clean->preDiskFree) {
        lines << QStringLiteral("앱 비우기 기록 없음 — 비우면 하기 전·한 뒤 값을 남깁니다");
    } else {
        QString line = QStringLiteral("앱 비우기(") + historyTimeText(clean->t) + QStringLiteral(", ") +
                       clean->note + QStringLiteral("): 스왑 ") + pair(*clean->preSwapUsed, clean->swapUsed) +
                       QStringLiteral(", 압축 메모리 ") + pair(*clean->preCompressed, clean->compressed) +
                       QStringLiteral(", 디스크 여유 ") + pair(*clean->preDiskFree, clean->diskFree);
        // Free space that moved by less than 0.05 GB in either direction counts as unchanged, and
        // the line then gains the hint about emptying the Trash.
        if (std::fabs(clean->diskFree - *clean->preDiskFree) < 0.05 * bytesPerGB)
            line += QStringLiteral(" (휴지통으로 옮긴 것은 비워야 여유가 늘어남)");
        lines << line;
    }
    return lines;
}

} // namespace kv
