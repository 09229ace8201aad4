#pragma once
// The freedesktop Trash (the Mac's move-to-Trash): an item is renamed into a trash folder beside
// a .trashinfo file that remembers where it came from. Nothing is ever copied or deleted here.
#include <QList>
#include <QString>

namespace kv::platform {

// The home whose Trash is used (set by the process-wide start-up values, so tests get their own).
QString trashHome();
void setTrashHome(const QString& home);

// Where the list of the other file systems' trash folders we moved items into is kept (set with
// the process-wide start-up values); none when empty.
void setTrashRecordFile(const QString& path);

// The home Trash: $XDG_DATA_HOME/Trash (<home>/.local/share/Trash when the variable is unset, not
// absolute, or the home is not the user's own) with its files/ and info/ folders.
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

// One trash folder: files/ holds the items, info/ their .trashinfo records.
struct TrashFolder {
    QString path;
    bool home = false; // the home Trash; else the trash of another file system
    QString files() const { return path + QStringLiteral("/files"); }
    QString info() const { return path + QStringLiteral("/info"); }
};
// Every trash folder of ours that may hold items: the home Trash first, then the $topdir trash
// folders (.Trash/$uid or .Trash-$uid) we moved items into that are still there, are real
// folders (no links) and are ours. The one list that measures, lists and empties the Trash.
QList<TrashFolder> trashFolders();

// The top folder of the file system that holds path (its mount point); empty when path's folder
// cannot be read.
QString topDirectoryOf(const QString& path);
// Moves path into the trash of topdir as for an item of another file system (tests use a topdir
// on the same file system).
TrashOutcome moveToTopdirTrashForTest(const QString& path, const QString& topdir);

} // namespace kv::platform
