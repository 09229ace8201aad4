/*
 * Takes one reading of the Trash by walking the trash folders in the order the platform gives
 * them. The names come from a raw directory read, and du then sizes each folder that held at least
 * one. The sum and the sized flag run across all folders, so a single du without an answer makes
 * the whole size unknown.
 */
#include "storage/trashcontents.h"

#include "core/runner.h"
#include "platform/trash.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <optional>

namespace kv::Storage {
namespace {

// A large Trash on a slow disk takes du a while; past this the size counts as unknown.
constexpr double duTimeout = 120;

TrashContents::Listing listNames(const QString& dir, QStringList& names) {
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return errno == ENOENT ? TrashContents::Listing::missing : TrashContents::Listing::unreadable;
    while (dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) names.append(name);
    }
    ::closedir(d);
    return TrashContents::Listing::ok;
}

} // namespace

TrashContents readTrash() {
    TrashContents contents;
    contents.sized = true;
    for (const platform::TrashFolder& folder : platform::trashFolders()) {
        QStringList names;
        switch (listNames(folder.files(), names)) {
        case TrashContents::Listing::missing:
            continue;
        case TrashContents::Listing::unreadable:
            // Entries of folders read earlier in the loop may already be in contents, so an
            // unreadable home Trash clears them before returning.
            if (!folder.home) continue;
            contents.listing = TrashContents::Listing::unreadable;
            contents.entries.clear();
            contents.bytes = 0;
            contents.sized = false;
            return contents;
        case TrashContents::Listing::ok:
            contents.listing = TrashContents::Listing::ok;
            break;
        }
        if (names.isEmpty()) continue;
        for (const QString& name : std::as_const(names))
            contents.entries.append({folder.path, name});
        if (const auto bytes = duTotal(folder.files(), duTimeout))
            contents.bytes += *bytes;
        else
            contents.sized = false;
    }
    // A partial sum would pass for the total: 3 GB from one folder and no answer for the next
    // gives 0, not 3 GB.
    if (!contents.sized) contents.bytes = 0;
    return contents;
}

} // namespace kv::Storage
