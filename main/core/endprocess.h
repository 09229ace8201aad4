#pragma once
// Which processes are never ended, and ending one chosen process politely.
#include "core/types.h"

namespace kv {

const QStringList& protectedPathPrefixes();
const QSet<QString>& protectedProcessNames();
bool isProtectedProcess(qint32 pid, const QString& comm);
// Sends SIGTERM only when the pid still belongs to the same program instance; returns the sentence.
QString endProcess(const DashProc& proc);
// Sends SIGTERM to pid only when it is still the instance with that executable and start time
// (startTicks 0: any start) and is not protected; true when the signal was sent. Does not wait.
bool sendQuitRequest(qint32 pid, const QString& exe, qint64 startTicks);

} // namespace kv
