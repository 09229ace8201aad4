/*
 * Each size query makes one statvfs call and turns its block counts into bytes, keeping no state
 * between calls.
 */
#include "platform/disk.h"

#include <QFile>
#include <sys/statvfs.h>

namespace kv::platform {

std::optional<double> fileSystemFree(const QString& path) {
    struct statvfs fs {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &fs) != 0) return std::nullopt;
    // Block counts are in units of f_frsize; f_bsize stands in when that is reported as zero.
    const unsigned long block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // Both factors become double first, so the product can't overflow an integer.
    return static_cast<double>(fs.f_bavail) * static_cast<double>(block);
}

std::optional<double> fileSystemCapacity(const QString& path) {
    struct statvfs fs {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &fs) != 0) return std::nullopt;
    const unsigned long block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    return static_cast<double>(fs.f_blocks) * static_cast<double>(block);
}

std::optional<qint64> importantUseCapacity(const QString&) {
    return std::nullopt;
}

} // namespace kv::platform
