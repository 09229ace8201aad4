// Kelvrin's entry: the process-wide values, the choice of mode and the command-line modes.
#include "app/clitext.h"
#include "app/entry.h"
#include "app/planner.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/history.h"
#include "core/levels.h"
#include "core/reboot.h"
#include "core/settings.h"
#include "core/snapshot.h"
#include "core/text/text.h"
#include "storage/storage.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

using kv::formatBytes;

// Every line of the command-line output goes through here, which makes it the one place for
// cleaning up the text and encoding it as UTF-8.
void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = kv::printableLine(line).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    // Flushed line by line, so the state and plan are visible before a cleanup starts and waits,
    // even when the output goes to a pipe, and lines on stdout and stderr keep their order.
    std::fflush(stream);
}

void printLine(const QString& line) {
    writeLine(stdout, line);
}

void printError(const QString& line) {
    writeLine(stderr, line);
}

// Every command-line mode measures the same way: a first sample fills the swap-out window, the
// CPU tracks and the footprint cache, and the one taken a second later is the one reported.
kv::Snapshot measure(kv::TrackTable& tracks) {
    kv::sample(tracks, std::nullopt, true);
    QThread::sleep(1);
    return kv::sample(tracks, std::nullopt, true);
}

void printSnapshot(const kv::Snapshot& s) {
    for (const QString& line : kv::snapshotLines(s))
        printLine(line);
}

void printPlanBody(const kv::Plan& plan) {
    for (const QString& line : plan.lines)
        printLine(QStringLiteral("   · ") + line);
    for (const QString& skip : plan.skips)
        printLine(QStringLiteral("   · ") + kv::uiText(QStringLiteral("plan.skip")) + QStringLiteral(" · ") + skip);
}

// Prints what each plan would do without running any of them, then the advice texts, the reboot
// advice, the history and the storage list.
void printPlanSections(const kv::Snapshot& s) {
    QList<kv::Plan> plans = kv::Planner::memoryPlans(s);
    plans.append(kv::Planner::trash());
    for (const kv::Plan& plan : plans) {
        printLine(kv::fillText(QStringLiteral("계획 [%@] 메모리 %@ 디스크 %@"), plan.title, formatBytes(plan.mem),
                               formatBytes(plan.disk)));
        printPlanBody(plan);
    }
    printLine(QStringLiteral("알림 문구(스왑): ") + kv::Planner::advice(s, 0));
    printLine(QStringLiteral("알림 문구(디스크): ") + kv::Planner::advice(s, 1));

    const kv::RebootAdvice reboot = kv::rebootAdvice(s);
    // Whole days, cut off and not rounded: 200000 seconds of uptime are about 2.3 days and print
    // as 2.
    const qint64 days = static_cast<qint64>((kv::Clock::now() - kv::bootTime()) / 86400);
    printLine(kv::fillText(QStringLiteral("재부팅: %@ (압축 메모리 %@, 켠 지 %lld일)"),
                           reboot.lines.join(QStringLiteral(" / ")), formatBytes(s.compressed), days));

    for (const QString& line : kv::historySummaryLines(kv::History::load()))
        printLine(QStringLiteral("효과: ") + line);

    // An earlier scan is reused if there is one; only without it is the storage scanned now, with
    // the user's keep settings.
    const auto last = kv::Storage::lastScan();
    const QList<kv::StorageItem> items = last ? last->items : kv::Storage::scan(kv::Settings::keep());
    // Sums every item, selected or not, while selectedBytes supplies the part that can be emptied;
    // the line below shows both.
    double all = 0;
    for (const kv::StorageItem& item : items)
        all += item.bytes;
    printLine(kv::fillText(QStringLiteral("저장 공간 찾기(크기 큰 순) 비울 수 있는 합계 %@, 목록 전체 %@"),
                           formatBytes(kv::Storage::selectedBytes(items)), formatBytes(all)));
    for (const QString& line : kv::Storage::planLines(items))
        printLine(QStringLiteral("   · ") + line);
}

// Whether a window can open. Without one QGuiApplication aborts; offscreen and minimal are the
// platforms tests run the window on.
bool haveDisplay(const QStringList& args) {
    // Compared by prefix because Qt allows options after the platform's name, separated by a
    // colon. Any other platform named here still needs one of the display variables below.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return true;
    if (args.contains(QStringLiteral("-platform")))
        return true; // chosen on the command line: Qt's own affair
    // A variable that is set but empty counts as no display.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The words after the first "--only": split at every comma, empty pieces kept (they match nothing).
std::optional<QStringList> onlyWords(const QStringList& args) {
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    // Also none when "--only" is the last argument. For "--only a,,b" the result is three words,
    // the middle one empty.
    if (only < 0 || only + 1 >= args.size())
        return std::nullopt;
    return args[only + 1].split(QLatin1Char(','));
}

// What the cleanup mode cannot take, said in one line: an argument that is neither its own
// ("--clean KIND", one "--only WORDS") nor the program's name, or an "--only" without its words.
// A cleanup given more than it understands does nothing: it would otherwise do more than asked.
std::optional<QString> cleanupArgumentError(const QStringList& args, qsizetype clean) {
    // Walks the arguments once, stepping over the pairs it knows. In "--clean storage --only a b"
    // the first four are taken as two pairs and "b" is reported.
    bool onlySeen = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (i == clean) {
            // The word after "--clean" is skipped unread; main has made sure that it exists, and
            // cleanupMode judges whether it is a known kind.
            ++i; // the kind
            continue;
        }
        // A second "--only" fails this test and is reported below as an unknown argument, since
        // onlyWords would read just the first.
        if (args[i] == QLatin1String("--only") && !onlySeen) {
            onlySeen = true;
            // A following word that starts with "--" is taken as the next option, not as a
            // category, so "--only --clean storage" is an error.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) {
                ++i;
                continue;
            }
            return kv::L(QStringLiteral("--only 다음에 비울 종류가 없습니다 — 아무것도 하지 않았습니다 "
                                        "(예: --only 그레이들,node_modules)"),
                         QStringLiteral("--only needs the categories to clean after it — nothing was done "
                                        "(for example --only 그레이들,node_modules)"));
        }
        return kv::isKorean()
                   ? kv::fillText(QStringLiteral("--clean: 모르는 인자 %@ — 아무것도 하지 않았습니다"),
                                  args[i])
                   : kv::localizedFormat(
                         QStringLiteral("--clean: argument not understood: %@ — nothing was done"), args[i]);
    }
    return std::nullopt;
}

// A word matches any category that contains it, with case respected. Empty words are skipped
// because every string contains the empty one: a stray comma would otherwise select everything.
bool matchesAny(const QString& category, const QStringList& words) {
    for (const QString& word : words)
        if (!word.isEmpty() && category.contains(word))
            return true;
    return false;
}

// Used to learn whether a word fits at least one of the known categories.
bool matchesAny(const QStringList& categories, const QStringList& words) {
    return std::any_of(categories.cbegin(), categories.cend(),
                       [&words](const QString& category) { return matchesAny(category, words); });
}

// The plan word a cleanup kind leaves in the history record.
QString planWord(const QString& kind) {
    if (kind == QLatin1String("storage"))
        return kv::cleanupPlanStorage;
    if (kind == QLatin1String("sims"))
        return kv::cleanupPlanSims;
    if (kind == QLatin1String("procs"))
        return kv::cleanupPlanProcs;
    return kv::cleanupPlanDevs;
}

// Measures, builds the plan for the kind, runs it, measures again and records the difference.
// Returns 0 when done, 1 when the cleanup ran but its record could not be written, and 2 for an
// unknown kind, before any plan is made.
int cleanupMode(const QString& kind, const QStringList& args) {
    static const QStringList kinds{QStringLiteral("storage"), QStringLiteral("sims"), QStringLiteral("procs"),
                                   QStringLiteral("devs")};
    const std::optional<QStringList> words = onlyWords(args);
    if (words && kind == QLatin1String("storage")) {
        // The categories are named in Korean: a word of another language silently matching
        // nothing would leave the user guessing.
        for (const QString& word : *words) {
            // A word without a match only gets a message with the possible categories; the run
            // continues with the remaining words.
            if (!matchesAny(kv::Storage::categories(), {word}))
                printError(QStringLiteral("--only: \"") + word +
                           QStringLiteral("\"에 맞는 종류가 없습니다 — 고를 수 있는 종류: ") +
                           kv::Storage::categories().join(QStringLiteral(", ")));
        }
    }
    kv::TrackTable tracks;
    const kv::Snapshot before = measure(tracks);
    if (!kinds.contains(kind)) {
        printLine(QStringLiteral("모르는 종류: ") + kind);
        return 2;
    }
    kv::Plan plan;
    if (kind == QLatin1String("storage")) {
        QList<kv::StorageItem> items = kv::Storage::scan(kv::Settings::keep());
        // The words can only narrow the choice: items that do not match are switched off, and
        // items the scan left off stay off even if they match. If no word matches, nothing remains
        // selected.
        if (words && !items.isEmpty())
            for (kv::StorageItem& item : items)
                if (!matchesAny(item.category, *words))
                    item.include = false;
        plan = kv::Planner::storage(items);
    } else if (kind == QLatin1String("sims")) {
        plan = kv::Planner::sims(before);
    } else if (kind == QLatin1String("procs")) {
        plan = kv::Planner::procs(before);
    } else {
        plan = kv::Planner::devs(before);
    }

    // State and plan are printed before run(), so the user can see what is about to happen even if
    // the cleanup takes long.
    printLine(QStringLiteral("[") + plan.title + QStringLiteral("] 하기 전: ") + kv::cliStateLine(before));
    printPlanBody(plan);
    const QStringList results = plan.run();
    // Gives the system a few seconds to take back what was freed before the second reading. That
    // reading continues with the same tracks table as the first.
    QThread::sleep(5);
    const kv::Snapshot after = kv::sample(tracks, std::nullopt, true);
    // The record holds the state after the cleanup together with the one before it. Its success is
    // kept until the results are printed, so a failed write does not hide them.
    const bool recorded = kv::History::append(kv::HistoryRecord::make(
        after, kv::historyKindClean, plan.title + QStringLiteral(" (명령줄)"), &before, {planWord(kind)}));
    for (const QString& line : results)
        printLine(QStringLiteral("결과: ") + line);
    printLine(QStringLiteral("한 뒤: ") + kv::cliStateLine(after));
    if (!recorded) {
        // The cleanup itself is done; only its record is missing, and that must not pass unnoticed.
        printError(QStringLiteral("기록 실패: 이 비우기의 기록을 남기지 못했습니다 (") + kv::History::path() +
                   QStringLiteral(")"));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Read by hand because no Qt application object exists yet, and the arguments decide which
    // kind is needed.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // One mode wins when several are asked for: a cleanup first, then the menu, then the snapshot.
    // "--clean" counts only with a word after it.
    const qsizetype clean = args.indexOf(QStringLiteral("--clean"));
    const bool cleanMode = clean >= 0 && clean + 1 < args.size();
    const bool menuMode = !cleanMode && args.contains(QStringLiteral("--menu"));
    const bool snapshotMode = !cleanMode && !menuMode && args.contains(QStringLiteral("--snapshot"));

    // Comes before the branch so that all modes start with the process-wide values in place.
    kv::initProcessValues(QDir::homePath());
    if (menuMode)
        return kv::runMenuMode(argc, argv);
    if (!cleanMode && !snapshotMode) {
        // Checked before runGraphical, so a missing display ends in a readable message and exit
        // code 1 instead of an abort inside Qt.
        if (!haveDisplay(args)) {
            printError(kv::L(QStringLiteral("kelvrin: 화면(디스플레이)이 없어 창을 열 수 없습니다 — 화면 없이 되는 것: "
                                            "kelvrin --snapshot [--plan], --menu, --clean storage|sims|procs|devs"),
                             QStringLiteral("kelvrin: there is no display, so the window cannot open — without one "
                                            "these work: kelvrin --snapshot [--plan], --menu, --clean "
                                            "storage|sims|procs|devs")));
            return 1;
        }
        return kv::runGraphical(argc, argv);
    }

    // Only the text modes get this object; the menu and the window have returned above, with argc
    // and argv handed on to them.
    QCoreApplication app(argc, argv);
    if (cleanMode) {
        // The arguments are checked before anything is measured or planned, so a command that is
        // not understood ends with code 2 and nothing cleaned.
        if (const std::optional<QString> error = cleanupArgumentError(args, clean)) {
            printError(*error);
            return 2;
        }
        return cleanupMode(args[clean + 1], args);
    }

    kv::TrackTable tracks;
    const kv::Snapshot s = measure(tracks);
    printSnapshot(s);
    if (args.contains(QStringLiteral("--plan")))
        printPlanSections(s);
    return 0;
}
