#pragma once
// What lies in the Trash and how much room it takes, read one way for everyone who shows or
// empties it (the Trash plan and the dashboard's Trash sheet), so their figures agree.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::Storage {

// One entry of a trash folder's files/ (platform::trashFolders gives the folders).
struct TrashEntry {
    QString folder;
    QString name;
};

struct TrashContents {
    enum class Listing { ok, missing, unreadable };
    Listing listing = Listing::missing; // missing: no Trash folder yet, so nothing is in the Trash
    QList<TrashEntry> entries;          // every entry of every files/, hidden ones included
    double bytes = 0;                   // du of the files/ folders; 0 when empty or not measured
    bool sized = false;                 // the size was read (an empty or missing Trash counts as read)

    // The figure can be shown: the folder was read and, when it holds anything, du gave its size.
    bool measured() const { return listing != Listing::unreadable && sized; }
};

// Lists every trash folder of ours (the home Trash, then the other file systems' trash folders we
// moved items into) and measures those that hold anything with du. An unreadable home Trash makes
// the whole reading unreadable; another file system's trash we may no longer read is passed over.
// Blocks its caller for as long as du runs (at most two minutes a folder); run it off the main
// thread.
TrashContents readTrash();

} // namespace kv::Storage
