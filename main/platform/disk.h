#pragma once
// Free space of the file system that holds a folder.
#include <QString>
#include <optional>

namespace kv::platform {

// Blocks available to an unprivileged user × fragment size (statvfs); absent on failure.
std::optional<double> fileSystemFree(const QString& path);
// The whole size of that file system (total blocks × fragment size); absent on failure.
std::optional<double> fileSystemCapacity(const QString& path);
// The space a volume could free for important use. Linux keeps no such figure: always absent.
std::optional<qint64> importantUseCapacity(const QString& path);

} // namespace kv::platform
