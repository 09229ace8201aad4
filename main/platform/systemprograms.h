#pragma once
// The system's own programs on Linux, the counterpart of what lives in /System on the Mac:
// processes of other users (root and the system users) and the programs that make up the
// desktop session (display server, compositor and shell, session manager, sound and other
// session daemons). A program in /usr/ is not one of them by itself: every packaged app is there.
#include <QSet>
#include <QString>

namespace kv::platform {

// The user this program runs as.
qint64 currentUid();

// The executable names of the desktop session's own programs.
const QSet<QString>& sessionProgramNames();
// Whether an executable name is one of them; also the families named by a prefix (gsd-*).
bool isSessionProgram(const QString& name);
// The display servers and compositors by name: what WindowServer is on the Mac. They are session
// programs too. The one this session's windows are shown by is also found by its socket, under
// any name (displayserver.h).
const QSet<QString>& displayServerNames();
bool isDisplayServer(const QString& name);
// Whether a process (its owner, -1 when unknown, and its executable name) is the system's own.
bool isSystemProgram(qint64 uid, const QString& name);

// The name the kernel's unreclaimable memory is listed under, as kernel_task on the Mac.
QString kernelProgramName();

} // namespace kv::platform
