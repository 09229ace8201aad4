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

// du -sk of one folder in bytes; nothing when du gave no total.
std::optional<double> measure(const QString& dir) {
    // Standard output only: a message about one unreadable entry must not stand before the total.
    const RunResult du = runStdout(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), dir}, duTimeout);
    if (du.status != 0 && du.output.isEmpty()) return std::nullopt;
    const QStringList pieces = splitFields(du.output);
    bool ok = false;
    const double kb = pieces.isEmpty() ? 0 : pieces.first().toDouble(&ok);
    if (!ok) return std::nullopt;
    return kb * 1024.0;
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
        if (const auto bytes = measure(folder.files()))
            contents.bytes += *bytes;
        else
            contents.sized = false;
    }
    if (!contents.sized) contents.bytes = 0;
    return contents;
}

} // namespace kv::Storage
