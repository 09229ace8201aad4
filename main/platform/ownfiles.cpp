/*
 * Opens, replaces and locks files, and opens or makes folders that must belong to the user,
 * without following a link in the last path component. replaceFileAt writes through writeAll into
 * a temporary file and renames it into place; FileLock locks a descriptor from openRegularFile.
 * Failures travel through errno, so it is read or set at exact points.
 */
#include "platform/ownfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

UniqueFd openRegularFile(const QString& path, int flags) {
    // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can reject it.
    UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd.valid()) return fd;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fd.reset();
        // Set after the reset, since closing may change errno.
        errno = EINVAL;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        // An interrupted write is repeated and a short one continued from done; a write of 0 bytes
        // counts as failure, which rules out an endless loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

UniqueFd openOwnFolderAt(int parentFd, const char* name, OwnFolder* why) {
    OwnFolder found = OwnFolder::ok;
    UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        found = errno == ENOENT ? OwnFolder::missing : OwnFolder::unusable;
        fd.reset();
    } else if (st.st_uid != ::getuid()) {
        found = OwnFolder::foreign;
        fd.reset();
    }
    if (why) *why = found;
    return fd;
}

UniqueFd makeOwnFolderAt(int parentFd, const char* name, mode_t mode, OwnFolder* why) {
    // An existing entry is passed on to openOwnFolderAt, which checks its type and owner; mode
    // does not alter it.
    if (::mkdirat(parentFd, name, mode) != 0 && errno != EEXIST) {
        if (why) *why = OwnFolder::unmade;
        return UniqueFd();
    }
    return openOwnFolderAt(parentFd, name, why);
}

int replaceFileAt(int dirFd, const QByteArray& name, const QByteArray& data, mode_t mode) {
    UniqueFd fd;
    QByteArray temporary;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL refuses a name already taken, and the loop then draws another.
        fd.reset(::openat(dirFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
        if (!fd.valid() && errno != EEXIST) return errno;
    }
    if (!fd.valid()) return EEXIST;
    // Cleared so that a failing step that sets no errno is reported as EIO, not as a stale error.
    errno = 0;
    // Syncing before the rename keeps the final name from pointing at unwritten data after a
    // crash. Staying within one folder lets the rename replace the old file atomically.
    if (writeAll(fd.get(), data) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0 && fd.close() &&
        ::renameat(dirFd, temporary.constData(), dirFd, name.constData()) == 0)
        return 0;
    // Saved before the cleanup can overwrite it.
    const int err = errno != 0 ? errno : EIO;
    fd.reset();
    ::unlinkat(dirFd, temporary.constData(), 0);
    return err;
}

FileLock::FileLock(const QString& path, Mode mode, int waitMs) {
    fd_ = openRegularFile(path, mode == exclusive ? O_RDWR | O_CREAT : O_RDONLY);
    if (!fd_.valid()) return;
    // LOCK_NB leaves the waiting to the loop, which can then honour waitMs; 0 means a single try.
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
