#include "app/clitext.h"

#include "core/levels.h"
#include "core/text/text.h"

namespace kv {

QStringList snapshotLines(const Snapshot& s) {
    const QString diskTitle = levelTitle(s.diskLevel());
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

QString cliStateLine(const Snapshot& s) {
    return fillText(QStringLiteral("스왑 %@, 압축 %@, 디스크 여유 %@, 압박 %lld"), formatBytes(s.swapUsed),
                    formatBytes(s.compressed), formatBytes(s.disk), qint64(s.kernel));
}

} // namespace kv
