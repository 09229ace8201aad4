#pragma once
// Which processes are never ended, and ending one chosen process politely.
#include "core/types.h"

#include <functional>

namespace kv {

const QStringList& protectedPathPrefixes();
const QSet<QString>& protectedProcessNames();
bool isProtectedProcess(qint32 pid, const QString& comm);
// The same with the session's display servers already looked up (platform::sessionDisplayServers),
// for a whole list of processes.
bool isProtectedProcess(qint32 pid, const QString& comm, const QSet<qint32>& displayServers);

enum class TerminateResult { sent, gone, changed, refused, failed };
// Sends SIGTERM to pid only while it is still the instance with executable exe and start time
// startTicks (0: not known). A pidfd is opened before that check and the signal goes through
// it, so a pid given to another process after the check is never hit. mayEnd, when given, is
// asked after the check and before the signal; false gives refused.
TerminateResult terminateIfSame(qint32 pid, const QString& exe, qint64 startTicks,
                                const std::function<bool()>& mayEnd = {});
// Sends SIGTERM only when the pid still belongs to the same program instance; returns the sentence.
QString endProcess(const DashProc& proc);
// Sends SIGTERM to pid only when it is still the instance with that executable and start time
// (startTicks 0: any start) and is not protected; true when the signal was sent. Does not wait.
bool sendQuitRequest(qint32 pid, const QString& exe, qint64 startTicks);

} // namespace kv
