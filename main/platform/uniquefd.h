#pragma once
// An open file descriptor with one owner: closed when its owner goes, moved but never copied.
// Every descriptor the program opens for longer than one call is held by one. Header only: the
// attachment reader, a program of its own, uses it too.
#include <cerrno>
#include <unistd.h>

namespace kv::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it (to fdopendir, which closes it with the folder).
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, and holds fd instead. errno is kept as it was, so a
    // failed call's reason survives the cleanup after it.
    void reset(int fd = -1) {
        if (fd_ >= 0 && fd_ != fd) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    // Closes now; false when close(2) reports an error (for a written file: data that may not
    // have reached it).
    bool close() {
        if (fd_ < 0) return true;
        return ::close(release()) == 0;
    }

private:
    int fd_ = -1;
};

} // namespace kv::platform
