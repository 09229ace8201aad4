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

// The number at the start of [begin, end), leading blanks skipped; absent when there is none.
std::optional<qint64> parseInt(const char* begin, const char* end);
std::optional<double> parseDouble(const char* begin, const char* end);

} // namespace kv::platform
