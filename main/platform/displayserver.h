#pragma once
// The session's display servers, found by the sockets they listen on rather than by their names:
// Xvfb, Xvnc, Xephyr or a compositor under any name serves this session when its clients
// connect through it, and ending it ends every window, this program's too.
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kv::platform {

// The socket of an X display name ("[host]:number[.screen]"): /tmp/.X11-unix/X<number> for a
// local display (no host, or "unix"); empty for a display reached over the network or a name
// that does not read.
QString x11SocketPath(const QString& display);
// The socket of a Wayland display: the name itself when it is an absolute path, else the name in
// the runtime folder; empty without a name, or without the folder for a relative name.
QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeDir);

// The inodes of the listening sockets bound to one of paths ("@path" for an abstract one), from
// the text of /proc/net/unix.
QSet<quint64> listeningSocketInodes(QByteArrayView netUnix, const QStringList& paths);

// The processes that listen on the sockets of $DISPLAY (the X socket and its abstract twin) and of
// $WAYLAND_DISPLAY, read below procRoot(). Found once and kept: the processes' open files are
// looked through again only when one of those found has ended, or when the display sockets
// themselves changed (another server started). Empty without a local display, or when the
// listener's files may not be read (another user's); the display servers' names stand in then.
QSet<qint32> sessionDisplayServers();

} // namespace kv::platform
