#include "platform/ownfiles.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

UniqueFd openRegularFile(const QString& path, int flags) {
    UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd.valid()) return fd;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fd.reset();
        errno = EINVAL;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

FileLock::FileLock(const QString& path, Mode mode, int waitMs) {
    fd_ = openRegularFile(path, mode == exclusive ? O_RDWR | O_CREAT : O_RDONLY);
    if (!fd_.valid()) return;
    const int operation = (mode == exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd_.get(), operation) == 0) {
            held_ = true;
            return;
        }
        if (errno != EINTR && errno != EWOULDBLOCK) return;
        if (waited.elapsed() >= waitMs) return;
        // Short steps: other writers hold it for microseconds, a rewrite for milliseconds.
        ::usleep(waited.elapsed() < 100 ? 1000 : 10000);
    }
}

} // namespace kv::platform
