#pragma once
// Reading the build queue's state folder (written by heavy.sh in other processes).
#include "core/types.h"

namespace kv {

QHash<QString, QString> parseKeyValueLines(const QString& text);
std::optional<QueueEntry> queueEntryFromInfoText(const QString& infoText);
QueueView readQueue();

// The largest state file read; anything bigger is not one of heavy.sh's files.
inline constexpr qint64 stateFileLimit = 64 * 1024;
// The text of a small state file: only a regular file (not a symlink, FIFO or device) of at most
// stateFileLimit bytes holding valid UTF-8; absent otherwise. Never blocks on what it finds.
std::optional<QString> readStateFile(const QString& path);

} // namespace kv
