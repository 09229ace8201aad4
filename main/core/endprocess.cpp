#include "core/endprocess.h"

#include "core/groups.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/displayserver.h"
#include "platform/procfs.h"
#include "platform/systemprograms.h"
#include "platform/uniquefd.h"

#include <QSet>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

// A descriptor of the process pid (pidfd_open); invalid when it is gone or pid is no process.
platform::UniqueFd pidFd(qint32 pid) {
    return platform::UniqueFd(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1);
}

} // namespace

// The Mac's places of the system's own programs. /usr/, /bin/ and /sbin/ are left out: on Linux
// every packaged app lives there; the session's programs are named in the platform instead.
const QStringList& protectedPathPrefixes() {
    static const QStringList prefixes{QStringLiteral("/System/"), QStringLiteral("/Library/Apple/"),
                                      QStringLiteral("/private/var/db/")};
    return prefixes;
}

const QSet<QString>& protectedProcessNames() {
    static const QSet<QString> names{QStringLiteral("launchd"),
                                     QStringLiteral("WindowServer"),
                                     QStringLiteral("loginwindow"),
                                     QStringLiteral("Dock"),
                                     QStringLiteral("Finder"),
                                     QStringLiteral("SystemUIServer"),
                                     QStringLiteral("ControlCenter"),
                                     QStringLiteral("kernel_task"),
                                     QStringLiteral("coreaudiod"),
                                     QStringLiteral("mds"),
                                     QStringLiteral("mds_stores"),
                                     QStringLiteral("cfprefsd"),
                                     QStringLiteral("UserEventAgent"),
                                     QStringLiteral("distnoted"),
                                     QStringLiteral("notifyd"),
                                     QStringLiteral("securityd"),
                                     QStringLiteral("trustd"),
                                     QStringLiteral("Spotlight"),
                                     QStringLiteral("NotificationCenter")};
    return names;
}

bool isProtectedProcess(qint32 pid, const QString& comm) {
    return isProtectedProcess(pid, comm, platform::sessionDisplayServers());
}

bool isProtectedProcess(qint32 pid, const QString& comm, const QSet<qint32>& displayServers) {
    if (pid < 2) return true;
    if (pid == static_cast<qint32>(::getpid())) return true;
    // Ending the display server ends the whole session, whatever the server is called.
    if (displayServers.contains(pid)) return true;
    for (const QString& prefix : protectedPathPrefixes()) {
        if (comm.startsWith(prefix)) return true;
    }
    const QString name = lastPathComponent(comm);
    if (protectedProcessNames().contains(name) || platform::isSessionProgram(name)) return true;
    // Gone, or another user's (EPERM): not ours to end either way.
    return ::kill(pid, 0) != 0;
}

TerminateResult terminateIfSame(qint32 pid, const QString& exe, qint64 startTicks,
                                const std::function<bool()>& mayEnd) {
    if (pid < 1) return TerminateResult::gone;
    // Held from before the identity check, so the signal reaches the process that was checked
    // even if it ends and its pid is given to another program in between.
    const platform::UniqueFd handle = pidFd(pid);
    const int openError = handle.valid() ? 0 : errno;
    if (!handle.valid() && openError != ENOSYS) return TerminateResult::gone;
    const std::optional<platform::ProcIdentity> now = platform::processIdentity(pid);
    if (!now || now->exe.isEmpty()) return TerminateResult::gone;
    if (now->exe != exe || (startTicks != 0 && now->startTicks != startTicks))
        return TerminateResult::changed;
    if (mayEnd && !mayEnd()) return TerminateResult::refused;
    // Only a kernel without pidfds (ENOSYS) falls back to the plain pid.
    const long sent = handle.valid() ? ::syscall(SYS_pidfd_send_signal, handle.get(), SIGTERM, nullptr, 0)
                                     : ::kill(pid, SIGTERM);
    if (sent == 0) return TerminateResult::sent;
    return errno == ESRCH ? TerminateResult::gone : TerminateResult::failed;
}

bool sendQuitRequest(qint32 pid, const QString& exe, qint64 startTicks) {
    return terminateIfSame(pid, exe, startTicks, [pid, &exe] { return !isProtectedProcess(pid, exe); }) ==
           TerminateResult::sent;
}

QString endProcess(const DashProc& proc) {
    const TerminateResult result = terminateIfSame(
        proc.pid, proc.comm, proc.startTicks, [&proc] { return !isProtectedProcess(proc.pid, proc.comm); });
    if (result == TerminateResult::gone)
        return L(QStringLiteral("이미 끝나 있습니다."), QStringLiteral("It has already ended."));
    if (result == TerminateResult::changed)
        return L(QStringLiteral("그 사이 다른 프로그램으로 바뀌어 아무것도 하지 않았습니다."),
                 QStringLiteral("That process changed in the meantime, so nothing was done."));
    if (result == TerminateResult::refused)
        return L(QStringLiteral("시스템에 꼭 필요하거나 내 것이 아니라 끝낼 수 없습니다."),
                 QStringLiteral("This one is needed by the system or is not yours, so it cannot be ended."));
    // The signal itself was refused (a confinement or security module may allow the probe and
    // not the signal): nothing was sent, so nothing is waited for.
    if (result == TerminateResult::failed)
        return L(QStringLiteral("종료 신호를 보내지 못했습니다. 프로그램은 그대로 실행 중입니다."),
                 QStringLiteral("The quit signal could not be sent. It is still running."));
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!isAlive(proc.pid))
            return L(QStringLiteral("끝냈습니다. 딸린 앱이 다시 띄울 수 있습니다."),
                     QStringLiteral("Ended. The app it belongs to may start it again."));
    }
    return L(
        QStringLiteral("종료 신호를 보냈지만 아직 끝나지 않았습니다. 하던 일을 마무리하는 중일 수 있습니다."),
        QStringLiteral("A quit signal was sent but it has not ended yet. It may be finishing its work."));
}

} // namespace kv
