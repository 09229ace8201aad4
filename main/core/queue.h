#pragma once
// Reading the build queue's state folder (written by heavy.sh in other processes).
#include "core/types.h"

namespace kv {

QHash<QString, QString> parseKeyValueLines(const QString& text);
std::optional<QueueEntry> queueEntryFromInfoText(const QString& infoText);
QueueView readQueue();

} // namespace kv
