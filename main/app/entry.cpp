#include "app/entry.h"

#include "app/appdelegate.h"
#include "app/autostart.h"
#include "app/menumodel.h"
#include "app/singleinstance.h"
#include "core/handback.h"
#include "core/snapshot.h"
#include "core/text/qttranslation.h"
#include "dashboard/style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

// SIGTERM and SIGINT end the application as Quit does: the handler only writes one byte, and the
// event loop quits when it reads it.
int signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void installQuitSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int runGraphical(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvrin"));
    // A tray application lives on when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    ui::installLook();

    if (SingleInstance::forwardToRunning()) return 0;
    installQtTranslation();
    SingleInstance instance;
    instance.listen();
    installQuitSignals(app);

    int status = 0;
    {
        AppDelegate delegate;
        QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate,
                         [&delegate] { delegate.applicationShouldHandleReopen(); });
        // A relaunch that starts while this one ends must not be handed to it.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, [&instance] { instance.close(); });
        delegate.applicationDidFinishLaunching(isLoginItemLaunch(QCoreApplication::arguments()));
        status = app.exec();

        // Quit ends the application at once. A cleanup or a scan that is still running (tools
        // have time-outs of minutes) is waited for two seconds at most: nothing is saved at exit,
        // and settings, history and log are written when they change. What still runs then ends
        // with the process, before anything it uses is freed.
        const bool workIdle = delegate.work().shutdown(2000);
        const bool poolIdle = waitForBackgroundWork(2000);
        if (!workIdle || !poolIdle) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    return status;
}

int runMenuMode(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The mode's measurement: a first sample, a second one a second later, and the delegate made
    // in between; then the menu takes its own sample as it does at every opening.
    TrackTable tracks;
    sample(tracks, std::nullopt, true);
    QThread::sleep(1);
    AppDelegate delegate(/*headless=*/true);
    delegate.setSnap(sample(tracks, std::nullopt, true));
    delegate.rebuildMenu();
    printMenu(delegate.menuModel());
    return 0;
}

} // namespace kv
