#pragma once
// Small whole-file reads for /proc and /sys: plain system calls, no buffering layers, since the
// sampler reads hundreds of these files on every full sample.
#include <QByteArray>
#include <QString>
#include <optional>

namespace kv::platform {

// Reads the whole file at path (relative to the directory dirfd) into out. False when it cannot
// be opened or read; errno then tells why.
bool readFileAt(int dirfd, const char* path, QByteArray& out);
std::optional<QByteArray> readFile(const QString& path);

// The content of path when it is a regular file of at most maxBytes (also while it is read);
// absent otherwise. Never blocks on a FIFO or a device; with followLinks false a symbolic link
// is refused too.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, bool followLinks = true);

// The number at the start of [begin, end), leading blanks skipped; absent when there is none.
std::optional<qint64> parseInt(const char* begin, const char* end);
std::optional<double> parseDouble(const char* begin, const char* end);

} // namespace kv::platform
