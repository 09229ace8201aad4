#include "platform/readfile.h"

#include <QFile>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace kv::platform {

bool readFileAt(int dirfd, const char* path, QByteArray& out) {
    out.clear();
    const int fd = ::openat(dirfd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // /proc files report size 0, so read until the end in growing steps.
    qsizetype used = 0;
    out.resize(4096);
    for (;;) {
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, static_cast<size_t>(out.size() - used));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            out.clear();
            errno = saved;
            return false;
        }
        if (n == 0) break;
        used += n;
    }
    ::close(fd);
    out.resize(used);
    return true;
}

std::optional<QByteArray> readFile(const QString& path) {
    QByteArray out;
    if (!readFileAt(AT_FDCWD, QFile::encodeName(path).constData(), out)) return std::nullopt;
    return out;
}

std::optional<qint64> parseInt(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin) return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<double> parseDouble(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin) return std::nullopt;
    return value;
}

} // namespace kv::platform
