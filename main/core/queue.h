#pragma once
// Reading the build queue's state folder (written by heavy.sh in other processes).
#include "core/types.h"
#include "platform/uniquefd.h"

namespace kv {

QHash<QString, QString> parseKeyValueLines(const QString& text);
std::optional<QueueEntry> queueEntryFromInfoText(const QString& infoText);
QueueView readQueue();

// The largest state file read; anything bigger is not one of heavy.sh's files.
inline constexpr qint64 stateFileLimit = 64 * 1024;
// The text of a small state file: only a regular file (not a symlink, FIFO or device) of at most
// stateFileLimit bytes holding valid UTF-8; absent otherwise. Never blocks on what it finds.
std::optional<QString> readStateFile(const QString& path);

// The queue's folder heavy/, made when missing, as heavy.sh makes it: its parent as it is, heavy/
// itself only as a real folder of this user. Invalid when a link, a file or another user's folder
// stands in its place: nothing is then made or written through it.
platform::UniqueFd openQueueFolder();
// heavy/ with slots/ and waiting/ in it, each level made only inside a folder already found to
// be a real folder of this user; false when any of them is not one (or cannot be made).
bool makeQueueFolders();

} // namespace kv
