#include "storage/trashcontents.h"

#include "core/runner.h"
#include "platform/trash.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>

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
    contents.filesDir = platform::homeTrashDir() + QStringLiteral("/files");
    contents.listing = listNames(contents.filesDir, contents.names);
    if (contents.listing != TrashContents::Listing::ok || contents.names.isEmpty()) {
        contents.sized = contents.listing != TrashContents::Listing::unreadable;
        return contents;
    }
    // Standard output only: a message about one unreadable entry must not stand before the total.
    const RunResult du =
        runStdout(QStringLiteral("/usr/bin/du"), {QStringLiteral("-sk"), contents.filesDir}, duTimeout);
    if (du.status != 0 && du.output.isEmpty()) return contents;
    const QStringList pieces = splitFields(du.output);
    bool ok = false;
    const double kb = pieces.isEmpty() ? 0 : pieces.first().toDouble(&ok);
    if (!ok) return contents;
    contents.bytes = kb * 1024.0;
    contents.sized = true;
    return contents;
}

} // namespace kv::Storage
