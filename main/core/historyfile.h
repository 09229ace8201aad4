#pragma once
// The history file on disk, for the history's own files: the lock beside it, the bounded read of
// its newest part, appending a line and replacing it whole. History::load and History::append
// (history.h) are built on these.
#include "core/historyrecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kv::historyfile {

// How long a writer waits for another Kelvrin process to finish with the file before giving up.
inline constexpr int writerLockWaitMs = 2000;
// The most of the file that is read: far above the trimmed size, and the newest records win.
inline constexpr qint64 readLimit = 8 * 1024 * 1024;

// A writer waits writerLockWaitMs for another Kelvrin process to finish with the file and then
// does without writing; a reader tries once (a half-written line it meets is skipped anyway).
// The lock lives on a file beside the history file: the trim replaces the history file by a new
// one, and a lock on the old one would no longer exclude anybody. Readers never create it:
// without a lock file nobody has written under the lock yet.
QString lockPath();
void makeSupportDir();

// The records of the file together with their lines as they were written, so the trim can keep
// each kept line byte for byte (keys of other versions included).
struct LoadedHistory {
    QList<HistoryRecord> records;
    QList<QByteArray> lines;
    bool readable = false; // a regular file that could be read (missing counts as readable)
    bool cut = false;      // only its newest readLimit bytes were read
};

// With the lock held by the caller.
LoadedHistory loadUnlocked();
bool appendUnlocked(const HistoryRecord& record);
// Replaces the file by one holding lines, each with its line feed.
bool rewriteUnlocked(const QList<QByteArray>& lines);
// The records for a reader, from the last read while the file is unchanged.
QList<HistoryRecord> loadForReading();
void forgetReadCache();

} // namespace kv::historyfile
