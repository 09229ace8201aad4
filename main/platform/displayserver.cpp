/*
 * Finds the processes that hold the listening sockets this session's X11 and Wayland clients
 * connect to. The environment gives the socket paths, the kernel's socket table turns them into
 * inodes, and a walk over the processes' open descriptors turns the inodes into pids. That walk is
 * costly, so sessionDisplayServers keeps the last result in lookup, under lookupMutex, and repeats
 * the search only when the sockets' key changes or a found process is gone.
 */
#include "platform/displayserver.h"

#include "platform/procfs.h"
#include "platform/readfile.h"
#include "platform/uniquefd.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {
namespace {

constexpr quint64 listeningFlag = 0x10000;        // __SO_ACCEPTCON in the Flags column
constexpr qint64 netUnixLimit = 32 * 1024 * 1024; // far beyond any desktop's socket table

// The display sockets this session's clients connect to, as /proc/net/unix names them.
QStringList sessionSocketPaths() {
    QStringList paths;
    const QString x11 = x11SocketPath(qEnvironmentVariable("DISPLAY"));
    if (!x11.isEmpty()) paths << x11 << QLatin1Char('@') + x11; // Xlib tries the abstract one first
    const QString wayland =
        waylandSocketPath(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (!wayland.isEmpty()) paths << wayland;
    return paths;
}

// What changes when another server takes the sockets: the /proc root read, the socket paths and
// the socket files themselves (a new server binds a new file).
QString lookupKey(const QStringList& paths) {
    QString key = procRoot();
    for (const QString& path : paths) {
        key += QLatin1Char('\n') + path;
        // The change time is part of the key because a new socket file can get the inode number of
        // the old one. Abstract names have no file, and a path that can't be read adds its name
        // alone, so the key changes once the file appears.
        struct stat st {};
        if (!path.startsWith(QLatin1Char('@')) && ::stat(QFile::encodeName(path).constData(), &st) == 0)
            key += QStringLiteral(" %1:%2:%3.%4")
                       .arg(st.st_dev)
                       .arg(st.st_ino)
                       .arg(st.st_ctim.tv_sec)
                       .arg(st.st_ctim.tv_nsec);
    }
    return key;
}

// Reads the target of a descriptor link: socket:[12345] gives 12345. The prefix ends in [ and the
// link must end in ], so passing both tests means the slice length can't be negative. Empty
// brackets, trailing characters and overflow all give an absent result.
std::optional<quint64> socketInode(QByteArrayView link) {
    static constexpr QByteArrayView prefix("socket:[");
    if (!link.startsWith(prefix) || !link.endsWith(']')) return std::nullopt;
    const QByteArrayView digits = link.sliced(prefix.size(), link.size() - prefix.size() - 1);
    quint64 inode = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return inode;
}

// The processes below the /proc root holding one of the sockets open. Only the processes whose
// files we may read are seen.
QSet<qint32> holdersOf(const QSet<quint64>& inodes) {
    QSet<qint32> pids;
    if (inodes.isEmpty()) return pids;
    DIR* dir = ::opendir(QFile::encodeName(procRoot()).constData());
    if (!dir) return pids;
    const int rootFd = ::dirfd(dir);
    char path[32];
    char link[64];
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        const char* nameEnd = name + std::strlen(name);
        qint32 pid = 0;
        const auto [end, error] = std::from_chars(name, nameEnd, pid);
        // The whole name has to be a positive number, which passes over entries such as self and
        // net.
        if (error != std::errc() || end != nameEnd || pid <= 0) continue;
        std::snprintf(path, sizeof path, "%d/fd", pid);
        UniqueFd fdDirHeld(::openat(rootFd, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fdDirHeld.valid()) continue; // another user's, or gone
        DIR* fds = ::fdopendir(fdDirHeld.get());
        if (!fds) continue;
        // From here closedir closes the descriptor, so fdDirHeld must give it up or it would be
        // closed twice. When fdopendir fails it still owns it.
        const int fdDir = fdDirHeld.release(); // the folder's now
        while (const dirent* fd = ::readdir(fds)) {
            const ssize_t size = ::readlinkat(fdDir, fd->d_name, link, sizeof link);
            // readlinkat cuts a long target silently, so a full buffer counts as too long. A
            // socket link has at most 29 characters and fits; the . and .. entries aren't links
            // and fail here.
            if (size <= 0 || size >= static_cast<ssize_t>(sizeof link)) continue;
            const std::optional<quint64> inode = socketInode(QByteArrayView(link, size));
            if (inode && inodes.contains(*inode)) {
                pids.insert(pid);
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(dir);
    return pids;
}

// A pid can be reused by a later process; together with the start time it names one process.
struct Server {
    qint32 pid = 0;
    qint64 startTicks = 0;
};

struct Lookup {
    // Tells a lookup never made from one that found no server.
    bool done = false;
    QString key;
    QList<Server> servers;
};

// Guards lookup; sessionDisplayServers holds it through the search, so callers that come meanwhile
// wait and share the result.
QMutex lookupMutex;
Lookup lookup;

QList<Server> findServers(const QStringList& paths) {
    QList<Server> servers;
    const std::optional<QByteArray> netUnix =
        readRegularFile(procRoot() + QStringLiteral("/net/unix"), netUnixLimit);
    if (!netUnix) return servers;
    for (const qint32 pid : holdersOf(listeningSocketInodes(*netUnix, paths))) {
        // A process that ended since the scan has no identity and is left out.
        if (const std::optional<ProcIdentity> identity = processIdentity(pid))
            servers.append({pid, identity->startTicks});
    }
    return servers;
}

// True for an empty list, so a search that found nothing is also reused until the key changes.
bool allAlive(const QList<Server>& servers) {
    for (const Server& server : servers) {
        const std::optional<ProcIdentity> now = processIdentity(server.pid);
        if (!now || now->startTicks != server.startTicks) return false;
    }
    return true;
}

} // namespace

// :0.0 and unix:0 both give /tmp/.X11-unix/X0, as the screen after the dot plays no part in the
// socket's name.
QString x11SocketPath(const QString& display) {
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return {};
    const QStringView host = QStringView(display).left(colon);
    if (!host.isEmpty() && host != u"unix") return {}; // over the network: no socket of ours
    QStringView number = QStringView(display).mid(colon + 1);
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    if (dot >= 0) number = number.left(dot);
    // toUInt alone would also take a sign or blanks, hence the check of each character. An empty
    // number passes this loop and fails in toUInt.
    for (const QChar c : number)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    bool ok = false;
    const uint value = number.toUInt(&ok);
    if (!ok) return {};
    return QStringLiteral("/tmp/.X11-unix/X") + QString::number(value);
}

QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeDir) {
    if (waylandDisplay.isEmpty()) return {};
    if (waylandDisplay.startsWith(QLatin1Char('/'))) return waylandDisplay;
    if (runtimeDir.isEmpty()) return {};
    return runtimeDir + QLatin1Char('/') + waylandDisplay; // as the Wayland library joins them
}

QSet<quint64> listeningSocketInodes(QByteArrayView netUnix, const QStringList& paths) {
    QList<QByteArray> wanted;
    for (const QString& path : paths)
        wanted << QFile::encodeName(path);
    QSet<quint64> inodes;
    qsizetype pos = 0;
    while (pos < netUnix.size()) {
        qsizetype eol = netUnix.indexOf('\n', pos);
        if (eol < 0) eol = netUnix.size();
        const QByteArrayView line = netUnix.sliced(pos, eol - pos);
        pos = eol + 1;
        // Num RefCount Protocol Flags Type St Inode, then a space and the path of a bound socket.
        QByteArrayView fields[7];
        qsizetype at = 0;
        int count = 0;
        for (; count < 7; ++count) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            const qsizetype start = at;
            while (at < line.size() && line[at] != ' ')
                ++at;
            if (start == at) break;
            fields[count] = line.sliced(start, at - start);
        }
        // An unbound socket's line ends after the inode and has no path to compare.
        if (count < 7 || at + 1 >= line.size()) continue;
        bool ok = false;
        // The flags are hexadecimal: 00010000 has the listening bit set. The table's heading line
        // drops out here, as its word Flags is no number.
        const quint64 flags = fields[3].toULongLong(&ok, 16);
        if (!ok || !(flags & listeningFlag)) continue; // a connection, not the server's listener
        const quint64 inode = fields[6].toULongLong(&ok, 10);
        if (!ok || inode == 0) continue;
        // The path is the rest of the line after one space, so blanks inside it are kept. It is
        // compared as bytes, which is why wanted holds encoded names.
        if (wanted.contains(line.sliced(at + 1))) inodes.insert(inode);
    }
    return inodes;
}

QSet<qint32> sessionDisplayServers() {
    const QStringList paths = sessionSocketPaths();
    if (paths.isEmpty()) return {};
    // Taken before the search, so a socket replaced while the search runs gives another key on the
    // next call and a fresh search.
    const QString key = lookupKey(paths);
    QMutexLocker locker(&lookupMutex);
    if (!lookup.done || lookup.key != key || !allAlive(lookup.servers)) {
        lookup.servers = findServers(paths);
        lookup.key = key;
        lookup.done = true;
    }
    QSet<qint32> pids;
    for (const Server& server : std::as_const(lookup.servers))
        pids.insert(server.pid);
    return pids;
}

} // namespace kv::platform
