#include "app/singleinstance.h"

#include "core/globals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {
namespace {

constexpr char reopenMessage[] = "reopen\n";
constexpr char okMessage[] = "ok\n";

bool makeAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (static_cast<size_t>(bytes.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

// Waits for fd to become ready for events; false on time-out or error.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    do
        rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & events);
}

// Whether the other end of a connected socket runs as this user.
bool peerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

} // namespace

QString instanceSocketPath() {
    // Per home, so a run with another home (a test) never reaches the user's application.
    const QByteArray tag =
        QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("kelvrin-%1-%2.sock").arg(::getuid()).arg(QString::fromLatin1(tag));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool useRuntime = !runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists();
    return (useRuntime ? runtime : QDir::tempPath()) + QLatin1Char('/') + name;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    close();
}

bool SingleInstance::forwardToRunning(int timeoutMs) {
    sockaddr_un addr{};
    if (!makeAddress(instanceSocketPath(), addr)) return false;
    const platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return false;
    const int fd = socket.get();
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && peerIsUs(fd) &&
        ::write(fd, reopenMessage, sizeof reopenMessage - 1) ==
            static_cast<ssize_t>(sizeof reopenMessage - 1) &&
        waitFor(fd, POLLIN, timeoutMs)) {
        char reply[8] = {};
        const ssize_t n = ::read(fd, reply, sizeof reply - 1);
        answered = n >= 2 && std::strncmp(reply, okMessage, 2) == 0;
    }
    return answered;
}

bool SingleInstance::listen() {
    close();
    path_ = instanceSocketPath();
    sockaddr_un addr{};
    if (!makeAddress(path_, addr)) return false;
    // A socket left behind by an instance that did not end cleanly: nobody accepts on it. Only a
    // socket of our own is removed, and never one that another instance still listens on.
    struct stat st {};
    if (::lstat(addr.sun_path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return false;
        const platform::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (probe.valid() && ::connect(probe.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return false;
        ::unlink(addr.sun_path);
    }
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return false;
    const mode_t old = ::umask(0077); // the socket is the user's alone, also in a shared folder
    const bool bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::listen(fd.get(), 4) != 0) return false;
    fd_ = std::move(fd);
    notifier_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptOne);
    return true;
}

void SingleInstance::acceptOne() {
    platform::UniqueFd accepted(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!accepted.valid()) return;
    const int client = accepted.get();
    // The request is one short line sent right after connecting; a client that sends nothing
    // within a moment is dropped rather than waited for.
    char buffer[16] = {};
    bool reopen = false;
    if (peerIsUs(client) && waitFor(client, POLLIN, 200)) {
        const ssize_t n = ::read(client, buffer, sizeof buffer - 1);
        reopen = n == static_cast<ssize_t>(sizeof reopenMessage - 1) &&
                 std::memcmp(buffer, reopenMessage, sizeof reopenMessage - 1) == 0;
    }
    if (reopen) {
        // The request stands whether or not the answer reaches the new start.
        const ssize_t written = ::write(client, okMessage, sizeof okMessage - 1);
        Q_UNUSED(written);
    }
    accepted.reset();
    if (reopen) emit reopenRequested();
}

void SingleInstance::close() {
    if (!fd_.valid()) return;
    delete notifier_;
    notifier_ = nullptr;
    fd_.reset();
    ::unlink(QFile::encodeName(path_).constData());
}

} // namespace kv
