/*
 * Reads whole files through plain system calls and parses numbers out of character ranges. Both
 * reading loops run until read reports the end, retry after a signal, and give either the complete
 * content or none; the one for regular files also checks the type of what it opened and caps the
 * size. The parsers stay within the two pointers they get, so the text needs no terminator.
 */
#include "platform/readfile.h"

#include "platform/uniquefd.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

bool readFileAt(int dirfd, const char* path, QByteArray& out) {
    out.clear();
    const UniqueFd fd(::openat(dirfd, path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    // /proc files report size 0, so read until the end in growing steps.
    qsizetype used = 0;
    out.resize(4096);
    for (;;) {
        // A full buffer must grow before the read: a request for 0 bytes would return 0 and pass
        // for the end of the file.
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd.get(), out.data() + used, static_cast<size_t>(out.size() - used));
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return false;
        }
        if (n == 0) break;
        used += n;
    }
    out.resize(used);
    return true;
}

std::optional<QByteArray> readFile(const QString& path) {
    QByteArray out;
    if (!readFileAt(AT_FDCWD, QFile::encodeName(path).constData(), out)) return std::nullopt;
    return out;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, bool followLinks) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the fstat then turns it away.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), flags));
    if (!fd.valid()) return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> result;
    // The checks look at the descriptor already open, so they hold for the file being read even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        QByteArray data;
        data.resize(qsizetype(st.st_size) + 1); // one byte more tells a file that grew meanwhile
        qsizetype filled = 0;
        bool failed = false;
        while (!failed) {
            if (filled == data.size()) {
                // With maxBytes 10 the buffer stops at 11 bytes: once the 11th is filled the file
                // is too long, and the test after the loop refuses it.
                if (filled > maxBytes) break;
                data.resize(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2));
            }
            const ssize_t got = ::read(fd.get(), data.data() + filled, size_t(data.size() - filled));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed = true;
            if (got <= 0) break;
            filled += got;
        }
        if (!failed && filled <= maxBytes) {
            data.resize(filled);
            result = std::move(data);
        }
    }
    return result;
}

std::optional<qint64> parseInt(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    long long value = 0;
    // Parsing stops at the first character that cannot belong to the number, so "4096 kB" gives
    // 4096; a leading plus sign or a value beyond 64 bits gives nothing.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin) return std::nullopt;
    return static_cast<qint64>(value);
}

std::optional<double> parseDouble(const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    double value = 0;
    // from_chars ignores the locale: the decimal separator is a point whatever the user's
    // language.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin) return std::nullopt;
    return value;
}

} // namespace kv::platform
