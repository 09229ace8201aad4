/*
 * Offers to reopen the app so that a new language takes effect, and carries it out. The overload
 * with hooks holds the whole flow; the plain one passes empty hooks, which select the real alert,
 * process start and quit. The detached shell is started first and sleeps 0.8 seconds while this
 * process is told to quit after 0.2, which leaves about 0.6 seconds for it to end before the
 * executable starts again.
 */
#include "app/relaunch.h"

#include "app/modal.h"
#include "core/text/text.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

namespace kv {

QStringList relaunchArguments(const QString& executable) {
    // After -c: the command text, then $0 (a name for the shell) and $1 (the executable).
    return {QStringLiteral("-c"), relaunchCommand, QStringLiteral("kelvrin-relaunch"), executable};
}

// Detached, so the shell outlives both this QProcess object and the application that is about to
// quit.
bool startRelaunch(const QString& executable) {
    QProcess process;
    process.setProgram(relaunchShell);
    process.setArguments(relaunchArguments(executable));
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

void confirmRelaunch() {
    confirmRelaunch(RelaunchHooks{});
}

void confirmRelaunch(const RelaunchHooks& hooks) {
    const auto ask = [&hooks](const QString& message, const QString& info, const QStringList& buttons) {
        if (hooks.ask) return hooks.ask(message, info, buttons);
        return runModal(ModalAlert{message, info, buttons});
    };
    const QString message =
        L(QStringLiteral("언어를 바꾸면 앱을 종료한 뒤 다시 실행해야 합니다."),
          QStringLiteral("Changing the language requires quitting and reopening the app."));
    // While work is running the alert has one button and its answer is ignored; nothing is started
    // or quit.
    if (appBusy()) {
        ask(message,
            L(QStringLiteral(
                  "지금 최적화나 정리를 진행 중입니다. 작업이 끝난 뒤에 앱을 다시 실행해 주세요. 고른 언어는 "
                  "다음에 앱을 열 때 적용됩니다."),
              QStringLiteral(
                  "An optimization or cleanup is running right now. Reopen the app after it finishes. "
                  "The language you chose applies the next time the app opens.")),
            {L(QStringLiteral("확인"), QStringLiteral("OK"))});
        return;
    }
    const int answer =
        ask(message, L(QStringLiteral("앱을 다시 실행할까요?"), QStringLiteral("Reopen the app now?")),
            {L(QStringLiteral("다시 실행"), QStringLiteral("Reopen")),
             L(QStringLiteral("나중에"), QStringLiteral("Later"))});
    // Answers are positions in the button list: 0 is Reopen, and anything else leaves the
    // application running.
    if (answer != 0) return;
    const QString executable = QCoreApplication::applicationFilePath();
    // A failure to start is ignored: the application still quits and is opened again by hand.
    if (hooks.start)
        hooks.start(executable);
    else
        startRelaunch(executable);
    // Copied into a local that the timer keeps, because hooks may be gone when it fires.
    std::function<void()> quit = hooks.quit ? hooks.quit : [] { QCoreApplication::quit(); };
    QTimer::singleShot(200, QCoreApplication::instance(), quit);
}

} // namespace kv
