// Kelvrin's entry: the process-wide values, the choice of mode and the command-line modes.
#include "core/globals.h"
#include "core/levels.h"
#include "core/snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QThread>
#include <cstdio>

namespace {

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Every command-line mode measures the same way: a first sample fills the swap-out window, the
// CPU tracks and the footprint cache, and the one taken a second later is the one reported.
kv::Snapshot measure(kv::TrackTable& tracks) {
    kv::sample(tracks, std::nullopt, true);
    QThread::sleep(1);
    return kv::sample(tracks, std::nullopt, true);
}

void printSnapshot(const kv::Snapshot& s) {
    using kv::formatBytes;
    const QString diskTitle = kv::levelTitle(s.diskLevel());
    const QString diskWord = s.diskLevel() == kv::Level::green ? QStringLiteral("충분") : diskTitle;
    printLine(QStringLiteral("단계: %1 (메모리 %2, 디스크 %3) 커널 압박 %4")
                  .arg(kv::levelTitle(s.level()), kv::levelTitle(s.memLevel()), diskWord)
                  .arg(s.kernel));
    printLine(QStringLiteral("스왑에 밀려난 것(참고): %1, 최근 5분 스왑 쓰기: %2")
                  .arg(formatBytes(s.swapUsed), formatBytes(s.swapoutRecent)));
    printLine(QStringLiteral("디스크 여유: %1").arg(formatBytes(s.disk)));
    for (const kv::GroupRow& row : s.rows)
        printLine(QStringLiteral("묶음: %1 — %2 (%3개)").arg(row.title, formatBytes(row.bytes)).arg(row.count));
    printLine(QStringLiteral("줄서기: 돌고 있음 %1, 기다림 %2").arg(s.queue.running.size()).arg(s.queue.waiting.size()));
}

int notBuiltYet(const char* what) {
    std::fprintf(stdout, "%s is not built yet.\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kv::initProcessValues(QDir::homePath());

    const QStringList args = QCoreApplication::arguments();
    const qsizetype clean = args.indexOf(QStringLiteral("--clean"));
    if (clean >= 0 && clean + 1 < args.size())
        return notBuiltYet("The --clean mode");
    if (args.contains(QStringLiteral("--menu")))
        return notBuiltYet("The --menu mode");
    if (args.contains(QStringLiteral("--snapshot"))) {
        kv::TrackTable tracks;
        const kv::Snapshot s = measure(tracks);
        printSnapshot(s);
        std::fflush(stdout);
        if (args.contains(QStringLiteral("--plan")))
            return notBuiltYet("The --plan sections");
        return 0;
    }
    return notBuiltYet("The graphical application");
}
