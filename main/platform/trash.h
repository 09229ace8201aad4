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
// $topdir/.Trash-$uid). Every trash folder is a real folder of ours, opened without following a
// link; when it is not, nothing is moved and the reason says why. Fails rather than copy across
// file systems.
TrashOutcome moveToTrash(const QString& path);

// One trash folder: files/ holds the items, info/ their .trashinfo records.
struct TrashFolder {
    QString path;
    bool home = false; // the home Trash; else the trash of another file system
    QString files() const { return path + QStringLiteral("/files"); }
    QString info() const { return path + QStringLiteral("/info"); }
};
// Every trash folder of ours that may hold items: the home Trash first, then the $topdir trash
// folders (.Trash/$uid or .Trash-$uid) we moved items into that are still there. Each is a real
// folder of ours (no link), and so are its files/ and info/ where they exist; a home Trash that
// is not is left out. The one list that measures, lists and empties the Trash.
QList<TrashFolder> trashFolders();

// Deletes the entry name of the trash folder's files/ for good (a file, a link itself, or a
// folder with all it holds) and its record in info/. The folder, files/, info/ and every folder
// below are opened without following a link, so nothing outside the Trash is ever reached; false
// when the folder is not a usable trash folder or the entry cannot be removed in full.
bool removeFromTrashForGood(const QString& folder, const QString& name);

// The top folder of the file system that holds path (its mount point); empty when path's folder
// cannot be read.
QString topDirectoryOf(const QString& path);
// Moves path into the trash of topdir as for an item of another file system (tests use a topdir
// on the same file system).
TrashOutcome moveToTopdirTrashForTest(const QString& path, const QString& topdir);

} // namespace kv::platform
