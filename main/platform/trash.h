#pragma once
// The freedesktop Trash (the Mac's move-to-Trash): an item is renamed into a trash folder beside
// a .trashinfo file that remembers where it came from. Nothing is ever copied or deleted here.
#include <QString>

namespace kv::platform {

// The home whose Trash is used (set by the process-wide start-up values, so tests get their own).
QString trashHome();
void setTrashHome(const QString& home);

// The home Trash: <home>/.local/share/Trash with its files/ and info/ folders.
QString homeTrashDir();
QString trashFilesDir();
QString trashInfoDir();

struct TrashOutcome {
    QString trashedPath; // where the item now lies; empty on failure
    QString reason;      // why it could not be moved; empty on success
    bool ok() const { return !trashedPath.isEmpty(); }
};

// Moves the item at path (a symlink itself, not what it points to) into the home Trash, or for an
// item on another file system into that file system's own trash folder ($topdir/.Trash/$uid or
// $topdir/.Trash-$uid). Fails rather than copy across file systems.
TrashOutcome moveToTrash(const QString& path);

// The top folder of the file system that holds path (its mount point); empty when path's folder
// cannot be read.
QString topDirectoryOf(const QString& path);
// Moves path into the trash of topdir as for an item of another file system (tests use a topdir
// on the same file system).
TrashOutcome moveToTopdirTrashForTest(const QString& path, const QString& topdir);

} // namespace kv::platform
