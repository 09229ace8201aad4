#include "platform/trash.h"

#include "platform/ownfiles.h"
#include "platform/readfile.h"
#include "platform/userdirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kv::platform {
namespace {

QMutex homeMutex;
QString homeValue;
QString recordValue;

QString systemError(int err) {
    return QString::fromStdString(std::generic_category().message(err));
}

TrashOutcome failure(const QString& reason) {
    return {QString(), reason};
}

// The trash folder chosen for one item.
struct Target {
    UniqueFd files;
    UniqueFd info;
    QString filesPath;
    QString base; // the folder relative paths in Path= start from; empty for absolute paths
};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Why a folder of our own below where could not be had, or nothing when it is at hand.
std::optional<UniqueFd> ownedOrReason(UniqueFd fd, OwnFolder found, const QString& where, const char* name,
                                      QString* reason) {
    const int err = errno;
    const QString shown = where + QLatin1Char('/') + QFile::decodeName(name);
    switch (found) {
    case OwnFolder::ok:
        return fd;
    case OwnFolder::missing:
        *reason = QStringLiteral("trash folder %1 is missing").arg(shown);
        break;
    case OwnFolder::unmade:
        *reason = QStringLiteral("cannot create trash folder %1: %2").arg(shown, systemError(err));
        break;
    case OwnFolder::unusable:
        *reason = QStringLiteral("trash folder %1 is not a usable folder (a link or no folder)").arg(shown);
        break;
    case OwnFolder::foreign:
        *reason = QStringLiteral("trash folder %1 belongs to another user").arg(shown);
        break;
    }
    return std::nullopt;
}

// A folder of our own below parent: never a symlink (opened without following one), owned by us.
// where names parent in the reason.
std::optional<UniqueFd> openOwnedDir(int parent, const char* name, const QString& where, QString* reason) {
    OwnFolder found = OwnFolder::ok;
    UniqueFd fd = openOwnFolderAt(parent, name, &found);
    return ownedOrReason(std::move(fd), found, where, name, reason);
}

// The same, made 0700 when missing.
std::optional<UniqueFd> ownedDir(int parent, const char* name, const QString& where, QString* reason) {
    OwnFolder found = OwnFolder::ok;
    UniqueFd fd = makeOwnFolderAt(parent, name, 0700, &found);
    return ownedOrReason(std::move(fd), found, where, name, reason);
}

std::optional<Target> filesAndInfo(UniqueFd userDir, const QString& userPath, QString* reason) {
    std::optional<UniqueFd> files = ownedDir(userDir.get(), "files", userPath, reason);
    if (!files) return std::nullopt;
    std::optional<UniqueFd> info = ownedDir(userDir.get(), "info", userPath, reason);
    if (!info) return std::nullopt;
    Target target;
    target.files = std::move(*files);
    target.info = std::move(*info);
    target.filesPath = userPath + QStringLiteral("/files");
    return target;
}

// The trash of another file system: an administrator's $topdir/.Trash (a real folder with the
// sticky bit) holding our $uid folder, else our own $topdir/.Trash-$uid.
std::optional<Target> topdirTarget(const QString& topdir, QString* reason) {
    UniqueFd top(::open(encoded(topdir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) {
        *reason = QStringLiteral("cannot open %1: %2").arg(topdir, systemError(errno));
        return std::nullopt;
    }
    const QString prefix = topdir == QLatin1String("/") ? QString() : topdir;
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(::getuid()));
    struct stat st {};
    if (::fstatat(top.get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0) {
        UniqueFd shared(::openat(top.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        QString ignored;
        if (shared.valid()) {
            if (std::optional<UniqueFd> mine =
                    ownedDir(shared.get(), uid.constData(), prefix + QStringLiteral("/.Trash"), &ignored)) {
                const QString path = prefix + QStringLiteral("/.Trash/") + QString::fromLatin1(uid);
                if (std::optional<Target> target = filesAndInfo(std::move(*mine), path, &ignored)) {
                    target->base = topdir;
                    return target;
                }
            }
        }
    }
    const QByteArray own = ".Trash-" + uid;
    std::optional<UniqueFd> mine = ownedDir(top.get(), own.constData(), prefix, reason);
    if (!mine) return std::nullopt;
    std::optional<Target> target =
        filesAndInfo(std::move(*mine), prefix + QLatin1Char('/') + QString::fromLatin1(own), reason);
    if (target) target->base = topdir;
    return target;
}

QString dataHome() {
    // A home given for another purpose (a fresh home of its own) keeps its own data folder.
    return xdgHomeFolder("XDG_DATA_HOME", trashHome(), ".local/share");
}

QString recordFile() {
    QMutexLocker lock(&homeMutex);
    return recordValue;
}

QMutex recordMutex;

QStringList recordedFolders() {
    const QString file = recordFile();
    if (file.isEmpty()) return {};
    // A few lines; a FIFO or a huge file in its place is no record of ours.
    const std::optional<QByteArray> text = readRegularFile(file, 1024 * 1024);
    if (!text) return {};
    QStringList folders;
    for (const QByteArray& line : text->split('\n'))
        if (line.startsWith('/')) folders << QFile::decodeName(line);
    return folders;
}

// Remembers a trash folder of another file system, so the Trash plan finds it to empty it.
void recordFolder(const QString& folder) {
    const QString file = recordFile();
    if (file.isEmpty()) return;
    QMutexLocker lock(&recordMutex);
    QStringList folders = recordedFolders();
    if (folders.contains(folder)) return;
    folders << folder;
    QDir().mkpath(QFileInfo(file).path());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    for (const QString& f : std::as_const(folders))
        out.write(QFile::encodeName(f) + '\n');
    out.commit();
}

std::optional<Target> homeTarget(QString* reason) {
    const QString home = trashHome();
    if (home.isEmpty()) {
        *reason = QStringLiteral("no home folder");
        return std::nullopt;
    }
    // The data folder may be missing on a fresh home, and may be a link (a data folder kept on
    // another disk). The Trash below it gets the checks every trash folder gets: real folders of
    // ours, made private, never reached through a link.
    const QString data = dataHome();
    QDir().mkpath(data);
    UniqueFd dataFd(::open(encoded(data).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dataFd.valid()) {
        *reason = QStringLiteral("cannot open %1: %2").arg(data, systemError(errno));
        return std::nullopt;
    }
    std::optional<UniqueFd> trash = ownedDir(dataFd.get(), "Trash", data, reason);
    if (!trash) return std::nullopt;
    return filesAndInfo(std::move(*trash), homeTrashDir(), reason);
}

bool sameNode(const struct stat& a, int fd) {
    struct stat b {};
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames without replacing an entry that appeared meanwhile; file systems without that flag
// get a plain rename (the name was checked to be free just before).
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    struct stat st {};
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

enum class FolderState { missing, usable, foreign, broken };

// What lies at a trash folder: nothing; a real folder of ours whose files/ and info/ are each
// missing or real folders of ours; foreign: a link (below the folder's parent) or another user's
// folder where one of them should be; broken: anything else (no folder, unreadable). With
// folderOut the folder, opened, when usable.
FolderState folderState(const QString& path, UniqueFd* folderOut = nullptr) {
    const auto kind = [](const struct stat& st) {
        if (S_ISLNK(st.st_mode) || st.st_uid != ::getuid()) return FolderState::foreign;
        return S_ISDIR(st.st_mode) ? FolderState::usable : FolderState::broken;
    };
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == path.size() - 1) return FolderState::broken;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QByteArray name = encoded(path.mid(slash + 1));
    UniqueFd parentFd(::open(encoded(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd.valid()) return errno == ENOENT ? FolderState::missing : FolderState::broken;
    struct stat st {};
    if (::fstatat(parentFd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FolderState::missing : FolderState::broken;
    if (kind(st) != FolderState::usable) return kind(st);
    UniqueFd folder(
        ::openat(parentFd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return FolderState::broken;
    FolderState state = FolderState::usable;
    for (const char* sub : {"files", "info"}) {
        if (::fstatat(folder.get(), sub, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) state = FolderState::broken;
            continue;
        }
        if (kind(st) == FolderState::foreign) return FolderState::foreign;
        if (kind(st) == FolderState::broken) state = FolderState::broken;
    }
    if (state == FolderState::usable && folderOut) *folderOut = std::move(folder);
    return state;
}

// Removes name below the folder dirFd for good: a file or link itself, a folder with all it
// holds, each folder opened without following a link, so nothing outside is ever reached.
bool removeTree(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0;
    UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return false;
    fd.release(); // the folder's now
    // Read in full first: removing entries while reading a folder may make readdir skip some.
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray entry(e->d_name);
        if (entry != "." && entry != "..") names.push_back(entry);
    }
    bool ok = true;
    for (const QByteArray& entry : names)
        ok = removeTree(::dirfd(dir), entry.constData()) && ok;
    ::closedir(dir);
    return ok && ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

TrashOutcome moveInto(const QString& path, const std::optional<QString>& forcedTopdir) {
    // Split into the folder (resolved as the kernel would) and the item's own name, which is
    // not followed: trashing a symlink moves the link.
    QString cleaned = path;
    while (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    if (cleaned.isEmpty()) return failure(QStringLiteral("no path"));
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    const QString name = cleaned.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return failure(QStringLiteral("%1 cannot be moved to the Trash").arg(path));
    const QString parentGiven = slash < 0    ? QStringLiteral(".")
                                : slash == 0 ? QStringLiteral("/")
                                             : cleaned.left(slash);
    char* resolved = ::realpath(encoded(parentGiven).constData(), nullptr);
    if (!resolved) return failure(QStringLiteral("%1: %2").arg(path, systemError(errno)));
    const QString parent = QFile::decodeName(resolved);
    std::free(resolved);
    const QString original = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + name;
    const QByteArray nameBytes = encoded(name);

    UniqueFd parentFd(::open(encoded(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folder {};
    struct stat item {};
    if (!parentFd.valid() || ::fstat(parentFd.get(), &folder) != 0)
        return failure(QStringLiteral("%1: %2").arg(path, systemError(errno)));
    if (::fstatat(parentFd.get(), nameBytes.constData(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(QStringLiteral("%1: %2").arg(path, systemError(errno)));
    if (item.st_dev != folder.st_dev) return failure(QStringLiteral("%1 is a mount point").arg(path));

    QString reason;
    std::optional<Target> target;
    if (!forcedTopdir) {
        target = homeTarget(&reason);
        struct stat homeSt {};
        const bool homeKnown = target ? ::fstat(target->files.get(), &homeSt) == 0
                                      : ::stat(encoded(trashHome()).constData(), &homeSt) == 0;
        if (!homeKnown) return failure(reason.isEmpty() ? QStringLiteral("no home folder") : reason);
        if (homeSt.st_dev != item.st_dev) {
            // Another file system: its own trash, since a rename cannot cross file systems.
            const QString topdir = topDirectoryOf(parent);
            if (topdir.isEmpty())
                return failure(QStringLiteral("no trash on the file system of %1").arg(path));
            reason.clear();
            target = topdirTarget(topdir, &reason);
        }
    } else {
        target = topdirTarget(*forcedTopdir, &reason);
    }
    if (!target) return failure(reason);
    // The Trash folders themselves are never moved into the Trash.
    if (sameNode(item, target->files.get()) || sameNode(item, target->info.get()))
        return failure(QStringLiteral("%1 is a trash folder").arg(path));

    QString recorded = original;
    if (!target->base.isEmpty() && target->base != QLatin1String("/") &&
        original.startsWith(target->base + QLatin1Char('/')))
        recorded = original.mid(target->base.size() + 1);
    const QByteArray info =
        "[Trash Info]\nPath=" + encoded(recorded).toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + "\n";

    for (int n = 1; n < 100000; ++n) {
        const QByteArray candidate = n == 1 ? nameBytes : nameBytes + '.' + QByteArray::number(n);
        struct stat taken {};
        if (::fstatat(target->files.get(), candidate.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // The info file comes first and claims the name; the item follows it.
        const QByteArray infoName = candidate + ".trashinfo";
        UniqueFd infoFd(::openat(target->info.get(), infoName.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFd.valid()) {
            if (errno == EEXIST) continue;
            return failure(
                QStringLiteral("cannot write the trash record of %1: %2").arg(path, systemError(errno)));
        }
        const bool written = writeAll(infoFd.get(), info);
        infoFd.reset();
        if (!written) {
            const int err = errno;
            ::unlinkat(target->info.get(), infoName.constData(), 0);
            return failure(
                QStringLiteral("cannot write the trash record of %1: %2").arg(path, systemError(err)));
        }
        if (renameNoReplace(parentFd.get(), nameBytes.constData(), target->files.get(),
                            candidate.constData()) == 0) {
            if (!target->base.isEmpty()) recordFolder(target->filesPath.chopped(6)); // without "/files"
            return {target->filesPath + QLatin1Char('/') + QFile::decodeName(candidate), QString()};
        }
        const int err = errno;
        // Our own record of a move that did not happen.
        ::unlinkat(target->info.get(), infoName.constData(), 0);
        if (err == EEXIST) continue;
        if (err == EXDEV)
            return failure(QStringLiteral("%1 is on another file system than its trash").arg(path));
        return failure(QStringLiteral("cannot move %1 to the Trash: %2").arg(path, systemError(err)));
    }
    return failure(QStringLiteral("no free name in the Trash for %1").arg(path));
}

} // namespace

QString trashHome() {
    QMutexLocker lock(&homeMutex);
    return homeValue;
}

void setTrashHome(const QString& home) {
    QMutexLocker lock(&homeMutex);
    homeValue = home;
}

void setTrashRecordFile(const QString& path) {
    QMutexLocker lock(&homeMutex);
    recordValue = path;
}

QString homeTrashDir() {
    return dataHome() + QStringLiteral("/Trash");
}

QList<TrashFolder> trashFolders() {
    QList<TrashFolder> folders;
    const QString home = homeTrashDir();
    // Never through a link or another user's folder put in the place of a trash folder, or of
    // its files/ or info/: such a folder is neither listed, measured nor emptied. A home Trash
    // that is otherwise unreadable stays, so that reading it says so.
    if (folderState(home) != FolderState::foreign) folders.append({home, true});
    QMutexLocker lock(&recordMutex);
    for (const QString& path : recordedFolders()) {
        if (path == home || folderState(path) != FolderState::usable) continue;
        if (std::none_of(folders.cbegin(), folders.cend(),
                         [&path](const TrashFolder& f) { return f.path == path; }))
            folders.append({path, false});
    }
    return folders;
}

bool removeFromTrashForGood(const QString& folder, const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    UniqueFd dir;
    if (folderState(folder, &dir) != FolderState::usable) return false;
    QString ignored;
    std::optional<UniqueFd> files = openOwnedDir(dir.get(), "files", folder, &ignored);
    if (!files) return false;
    const QByteArray entry = encoded(name);
    if (!removeTree(files->get(), entry.constData())) return false;
    if (std::optional<UniqueFd> info = openOwnedDir(dir.get(), "info", folder, &ignored)) {
        const QByteArray record = entry + ".trashinfo";
        struct stat st {};
        if (::fstatat(info->get(), record.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(info->get(), record.constData(), 0);
    }
    return true;
}

QString trashFilesDir() {
    return homeTrashDir() + QStringLiteral("/files");
}
QString trashInfoDir() {
    return homeTrashDir() + QStringLiteral("/info");
}

TrashOutcome moveToTrash(const QString& path) {
    return moveInto(path, std::nullopt);
}

TrashOutcome moveToTopdirTrashForTest(const QString& path, const QString& topdir) {
    return moveInto(path, topdir);
}

QString topDirectoryOf(const QString& path) {
    char* resolved = ::realpath(encoded(path).constData(), nullptr);
    if (!resolved) return {};
    QString dir = QFile::decodeName(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(encoded(dir).constData(), &st) != 0) return {};
    const dev_t device = st.st_dev;
    while (dir != QLatin1String("/")) {
        const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
        const QString up = slash <= 0 ? QStringLiteral("/") : dir.left(slash);
        struct stat upSt {};
        if (::stat(encoded(up).constData(), &upSt) != 0 || upSt.st_dev != device) return dir;
        dir = up;
    }
    return dir;
}

} // namespace kv::platform
