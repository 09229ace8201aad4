#pragma once
// What lies in the Trash and how much room it takes, read one way for everyone who shows or
// empties it (the Trash plan and the dashboard's Trash sheet), so their figures agree.
#include <QString>
#include <QStringList>

namespace kv::Storage {

struct TrashContents {
    enum class Listing { ok, missing, unreadable };
    Listing listing = Listing::missing; // missing: no Trash folder yet, so nothing is in the Trash
    QString filesDir;                   // the Trash's files/ folder
    QStringList names;                  // every entry of files/, hidden ones included
    double bytes = 0;                   // du of files/; 0 when empty or not measured
    bool sized = false;                 // the size was read (an empty or missing Trash counts as read)

    // The figure can be shown: the folder was read and, when it holds anything, du gave its size.
    bool measured() const { return listing != Listing::unreadable && sized; }
};

// Lists the home Trash and, when it holds anything, measures it with du. Blocks its caller for
// as long as du runs (at most two minutes); run it off the main thread.
TrashContents readTrash();

} // namespace kv::Storage
