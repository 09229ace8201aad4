#pragma once
// Files of our own that lie among the user's (the history, the log, the settings and their
// locks): opened without following a link and without waiting on a FIFO, kept only when they
// are regular files, and locked with a bounded wait, so that nothing put in their place can
// redirect our writes, flood us or hang us.
#include "platform/uniquefd.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace kv::platform {

// open(2) of path with flags plus O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC (mode 0644 when it
// creates the file); invalid unless what was opened is a regular file (errno is EINVAL then).
UniqueFd openRegularFile(const QString& path, int flags);

// Writes all of data to fd, going on after interruptions; false on an error.
bool writeAll(int fd, const QByteArray& data);

// What stands at the place of a folder of ours.
enum class OwnFolder {
    ok,       // a folder of this user
    missing,  // nothing
    unmade,   // nothing, and it could not be made (errno tells why)
    unusable, // a link, a file or anything else that is no folder, or a folder we cannot open
    foreign,  // a folder of another user
};

// The folder name inside the folder parentFd, opened without following a link in its place;
// invalid unless it is a folder of this user (why, when given, tells what it is then).
UniqueFd openOwnFolderAt(int parentFd, const char* name, OwnFolder* why = nullptr);
// The same, made with mode (less the umask) first when nothing is in its place.
UniqueFd makeOwnFolderAt(int parentFd, const char* name, mode_t mode, OwnFolder* why = nullptr);

// Writes data to a new file in the folder dirFd and renames it over name there, so a reader
// finds the old content or the new one, never a part. The new file gets mode; a link at name is
// replaced, never followed. 0 on success, else the errno of the step that failed.
int replaceFileAt(int dirFd, const QByteArray& name, const QByteArray& data, mode_t mode);

// An flock on a regular file of ours, given up after waitMs (0: one try). An exclusive lock
// creates its file when missing; a shared one never does. A link, FIFO, folder or device in
// the file's place is never locked.
class FileLock {
public:
    enum Mode { shared, exclusive };
    FileLock(const QString& path, Mode mode, int waitMs);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }

private:
    UniqueFd fd_;
    bool held_ = false;
};

} // namespace kv::platform
