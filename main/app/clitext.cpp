/*
 * Turns a Snapshot into Korean terminal lines and makes lines fit to print. The two state
 * functions only fill templates and format byte counts; they escape nothing. Group titles enter
 * snapshotLines as they are, so escaping happens in printableLine, one finished line at a time.
 */
#include "app/clitext.h"

#include "core/levels.h"
#include "core/text/text.h"

#include <algorithm>

namespace kv {

QStringList snapshotLines(const Snapshot& s) {
    const QString diskTitle = levelTitle(s.diskLevel());
    // Only the disk word is swapped at green, for one meaning "enough"; the overall and memory
    // words keep their level titles.
    const QString diskWord = s.diskLevel() == Level::green ? QStringLiteral("충분") : diskTitle;
    QStringList lines;
    lines << fillText(QStringLiteral("단계: %@ (메모리 %@, 디스크 %@) 커널 압박 %lld"), levelTitle(s.level()),
                      levelTitle(s.memLevel()), diskWord, qint64(s.kernel));
    lines << fillText(QStringLiteral("스왑에 밀려난 것(참고): %@, 최근 5분 스왑 쓰기: %@"), formatBytes(s.swapUsed),
                      formatBytes(s.swapoutRecent));
    lines << fillText(QStringLiteral("디스크 여유: %@"), formatBytes(s.disk));
    for (const GroupRow& row : s.rows)
        lines << fillText(QStringLiteral("묶음: %@ — %@ (%lld개)"), row.title, formatBytes(row.bytes),
                          qint64(row.count));
    lines << fillText(QStringLiteral("줄서기: 돌고 있음 %lld, 기다림 %lld"), qint64(s.queue.running.size()),
                      qint64(s.queue.waiting.size()));
    return lines;
}

QString printableLine(const QString& line) {
    // Covers the C0 controls, DEL, the C1 range, and the Unicode line and paragraph separators.
    const auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(line.cbegin(), line.cend(), [&](QChar c) { return needsEscape(c.unicode()); })) return line;
    QString out;
    out.reserve(line.size() + 16);
    for (const QChar ch : line) {
        const char16_t c = ch.unicode();
        if (!needsEscape(c)) {
            out += ch;
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c < 0x100) {
            // Two hex digits, zero-padded: the escape character 0x1B becomes \x1b.
            out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

QString cliStateLine(const Snapshot& s) {
    return fillText(QStringLiteral("스왑 %@, 압축 %@, 디스크 여유 %@, 압박 %lld"), formatBytes(s.swapUsed),
                    formatBytes(s.compressed), formatBytes(s.disk), qint64(s.kernel));
}

} // namespace kv
