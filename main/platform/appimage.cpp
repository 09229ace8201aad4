/*
 * Finds the squashfs in an AppImage from its ELF header, has unsquashfs list it, and picks the
 * desktop entry and icons from that listing before anything is extracted. The listing is kept as a
 * hash from path to node, and links are worked out on that hash, so just the regular files they
 * lead to are requested from the second unsquashfs call. The extraction lives in a temporary
 * folder, which is why the chosen icon is copied out before the function returns. The remaining
 * functions start no tool: they match menu entries, icon files and processes to an image by
 * comparing paths as text.
 */
#include "platform/appimage.h"

#include "platform/desktopentry.h"
#include "platform/readfile.h"
#include "platform/uniquefd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {
namespace {

constexpr double listTimeout = 15;
constexpr double extractTimeout = 15;
constexpr qint64 maxIconBytes = 4 * 1024 * 1024;
constexpr int maxLinkHops = 8;
// With the entry limit below, this bounds the extraction request: at most 4 + 8 = 12 file names
// reach the command line, however many the image's top folder holds.
constexpr int maxIconCandidates = 8;
constexpr int maxEntryCandidates = 4;

// Little- or big-endian unsigned value of size bytes at p.
quint64 fieldAt(const unsigned char* p, int size, bool bigEndian) {
    quint64 value = 0;
    // The loop goes from the least significant byte up, so only the index depends on the byte
    // order: bytes 34 12 give 0x1234 little-endian and 0x3412 big-endian. The cast comes before
    // the shift because an 8-byte field shifts by up to 56 bits, more than an int holds.
    for (int i = 0; i < size; ++i)
        value |= quint64(p[bigEndian ? size - 1 - i : i]) << (8 * i);
    return value;
}

bool readAt(int fd, unsigned char* out, size_t size, quint64 offset) {
    size_t done = 0;
    // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped and
    // retries after a signal. End of file counts as failure: the caller gets the whole block or
    // false, and on false out may be partly filled.
    while (done < size) {
        const ssize_t got = ::pread(fd, out + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// One row of the listing. The size is what the image states about the file, and target stays empty
// for everything but links.
struct Node {
    QChar type; // '-' file, 'd' folder, 'l' link, others for devices and FIFOs
    qint64 size = 0;
    QString target;
};
using Listing = QHash<QString, Node>; // path inside the image, without a leading "/"

// unsquashfs -lln -d "": "<mode> <uid>/<gid> <size> <yyyy-mm-dd> <hh:mm> /<path>[ -> <target>]".
Listing parseListing(const QString& text) {
    // Rows that don't have this shape are skipped rather than failing the listing. The path group
    // needs at least one character after the slash, so a row for the image's top folder itself
    // yields no node.
    static const QRegularExpression line(QStringLiteral(
        "^([-dlcbps])[-rwxsStT]{9}\\s+\\S+\\s+(\\S+)\\s+\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d /(.+)$"));
    Listing listing;
    for (const QString& row : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(row);
        if (!m.hasMatch()) continue;
        Node node;
        node.type = m.captured(1).at(0);
        node.size = m.captured(2).toLongLong();
        QString path = m.captured(3);
        if (node.type == u'l') {
            // A link row such as "a.desktop -> usr/share/a.desktop" is cut into the path
            // "a.desktop" and the target "usr/share/a.desktop"; 4 is the length of the arrow with
            // its spaces. A link without a target could not be followed, so it is dropped.
            const qsizetype arrow = path.indexOf(QStringLiteral(" -> "));
            if (arrow < 0) continue;
            node.target = path.mid(arrow + 4);
            path = path.left(arrow);
        }
        listing.insert(path, node);
    }
    return listing;
}

// folder/relative with "." and ".." worked out; empty when it climbs above the image's top.
QString joined(const QString& folder, const QString& relative) {
    // Splitting an empty string would give one empty part, which would put a "/" before the result
    // and let one ".." too many pass. With folder "usr/share", "../lib/a.png" becomes
    // "usr/lib/a.png"; with the top folder the same target returns empty.
    QStringList parts = folder.isEmpty() ? QStringList() : folder.split(u'/');
    for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) return {};
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    return parts.join(u'/');
}

// The regular file path leads to inside the image, following its links within the image;
// empty for anything else or a file larger than maxBytes. An absolute link names a file of the
// machine that runs the image, not of the image: it leads nowhere here.
QString resolvedFile(const Listing& listing, QString path, qint64 maxBytes) {
    // Nine lookups allow for eight links and the file at their end. Links that point at each other
    // use up the hops and end in the empty result below the loop.
    for (int hop = 0; hop <= maxLinkHops; ++hop) {
        const auto it = listing.constFind(path);
        // Keys are full paths, so a target that passes through a linked folder is not found: if
        // "share" is a link to "usr/share", "share/a.png" has no node of its own and counts as
        // leading nowhere.
        if (it == listing.constEnd()) return {};
        if (it->type == u'-') return it->size <= maxBytes ? path : QString();
        if (it->type != u'l' || it->target.startsWith(u'/')) return {};
        // A relative target counts from the folder that holds the link, not from the top of the
        // image, so the link's own name is cut off first.
        const qsizetype slash = path.lastIndexOf(u'/');
        path = joined(slash < 0 ? QString() : path.left(slash), it->target);
        if (path.isEmpty()) return {};
    }
    return {};
}

// QString's own order compares UTF-16 units, which puts U+1F600 (first unit D83D) before U+FF21.
// Comparing whole code points puts it after.
bool codePointLess(const QString& a, const QString& b) {
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// unsquashfs gives the extracted folders the image's modes; ours again, so we can read and
// remove them whatever the image said.
void makeOwnerAccessible(const QString& root) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(root).constData(), 0700);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        // chmod follows links, so a link in the extracted tree would change the mode of whatever
        // it points at, possibly outside the tree. lstat looks at the link itself and lets it be
        // skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        ::chmod(QFile::encodeName(path).constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
    }
}

// The result is the lower-case suffix from the list, not the file's spelling: "Logo.PNG" gives
// ".png". Empty means no known image suffix, which readAppImage uses both to pick icon candidates
// and to name the copy.
QString imageSuffix(const QString& path) {
    for (const char* ext : {".png", ".svg", ".svgz", ".xpm"})
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return QLatin1String(ext);
    return {};
}

} // namespace

bool isAppImageName(const QString& name) {
    static const QString suffix = QStringLiteral(".appimage");
    return name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive);
}

std::optional<qint64> appImageOffset(const QString& path) {
    // O_NOFOLLOW refuses a link only as the last part of the path; folders on the way may be
    // links. The checks below use this one descriptor, so type, size and contents all belong to
    // the same file even if the path is replaced meanwhile.
    const UniqueFd file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    const int fd = file.get();
    std::optional<qint64> result;
    struct stat st {};
    unsigned char header[64] = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAt(fd, header, sizeof header, 0) &&
        header[0] == 0x7f && header[1] == 'E' && header[2] == 'L' && header[3] == 'F' &&
        (header[4] == 1 || header[4] == 2) && (header[5] == 1 || header[5] == 2)) {
        // Byte 4 of an ELF header gives the class (1 for 32-bit, 2 for 64-bit) and byte 5 the byte
        // order (1 little, 2 big). Every later offset and field width depends on these two.
        const bool wide = header[4] == 2;
        const bool big = header[5] == 2;
        const quint64 fileSize = quint64(st.st_size);
        const quint64 shoff = fieldAt(header + (wide ? 0x28 : 0x20), wide ? 8 : 4, big);
        const quint64 shentsize = fieldAt(header + (wide ? 0x3A : 0x2E), 2, big);
        const quint64 shnum = fieldAt(header + (wide ? 0x3C : 0x30), 2, big);
        // Every value below 2^32 and within the file, so the sums cannot overflow.
        quint64 end = 0;
        // Both parts are checked before they are added. The file size fits a signed 64-bit value,
        // so two numbers no larger than it cannot wrap around in an unsigned sum.
        bool sane = shoff <= fileSize && shentsize * shnum <= fileSize;
        if (sane) end = shoff + shentsize * shnum;
        // Without sections the end is shoff alone; if that is 0 too, the end > 0 test below gives
        // no result. The minimum entry size covers just the part read here, up to the end of the
        // section's size field: 0x20 + 8 = 0x28 bytes for 64-bit, 0x14 + 4 = 0x18 for 32-bit.
        if (sane && shnum > 0 && shentsize >= (wide ? 0x28u : 0x18u)) {
            unsigned char section[0x28] = {};
            sane = readAt(fd, section, wide ? 0x28 : 0x18, shoff + (shnum - 1) * shentsize);
            const quint64 offset = fieldAt(section + (wide ? 0x18 : 0x10), wide ? 8 : 4, big);
            const quint64 size = fieldAt(section + (wide ? 0x20 : 0x14), wide ? 8 : 4, big);
            sane = sane && offset <= fileSize && size <= fileSize;
            // With a table at 9000 of 30 entries of 64 bytes, the table ends at 9000 + 1920 =
            // 10920. If the last section starts at 10920 and has 80 bytes, the squashfs is looked
            // for at 11000 instead.
            if (sane) end = std::max(end, offset + size);
        }
        unsigned char magic[4] = {};
        if (sane && end > 0 && end + 4 <= fileSize && readAt(fd, magic, 4, end) &&
            std::equal(magic, magic + 4, "hsqs"))
            result = qint64(end);
    }
    return result;
}

QString unsquashfsProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("unsquashfs"));
}

// Runs in a fixed order: list, choose, extract, read, copy the icon. Failures up to reading the
// entry give nullopt, while a missing or unreadable icon only leaves iconFile empty.
std::optional<AppImageEntry> readAppImage(const QString& path, const QString& iconDir, const ToolCall& call) {
    const QString unsquashfs = unsquashfsProgram();
    const std::optional<qint64> offset = appImageOffset(path);
    // call is tested too because invoking an empty std::function throws.
    if (unsquashfs.isEmpty() || !offset || !call) return std::nullopt;
    const QStringList at{QStringLiteral("-o"), QString::number(*offset)};
    const ToolAnswer listed =
        call(unsquashfs, at + QStringList{QStringLiteral("-lln"), QStringLiteral("-d"), QString(), path},
             listTimeout);
    // Stricter than the extraction below: everything after this relies on the listing, so a failed
    // one is not used even if it printed some rows.
    if (listed.status != 0) return std::nullopt;
    const Listing listing = parseListing(listed.output);

    // The top folder's entry (there should be just one; a few are tried) and the icons beside it.
    QStringList top;
    for (auto it = listing.constBegin(); it != listing.constEnd(); ++it)
        if (!it.key().contains(u'/')) top << it.key();
    // QHash iterates in no fixed order, so without the sort the entry chosen and the candidates
    // within the limits could differ from run to run.
    std::sort(top.begin(), top.end(), codePointLess);
    QList<QPair<QString, QString>> entries; // top name -> the file it leads to
    QHash<QString, QString> icons;
    for (const QString& name : std::as_const(top)) {
        // The length test turns away a file named just ".desktop", whose id would be empty. Only
        // names that lead to a usable file take up one of the places.
        if (name.endsWith(QLatin1String(".desktop")) && name.size() > 8 &&
            entries.size() < maxEntryCandidates) {
            const QString file = resolvedFile(listing, name, maxDesktopEntryBytes);
            // Both names are kept because the id comes from the top one and the contents from the
            // other: "foo.desktop" linking to "usr/share/applications/org.foo.desktop" has the id
            // "foo".
            if (!file.isEmpty()) entries.append({name, file});
        } else if ((name == QLatin1String(".DirIcon") || !imageSuffix(name).isEmpty()) &&
                   icons.size() < maxIconCandidates) {
            const QString file = resolvedFile(listing, name, maxIconBytes);
            if (!file.isEmpty()) icons.insert(name, file);
        }
    }
    if (entries.isEmpty()) return std::nullopt;

    // The folder is removed when work goes out of scope, on each return below, so no path inside
    // it may end up in the result.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/kelvrin-appimage-XXXXXX"));
    if (!work.isValid()) return std::nullopt;
    const QString dest = work.filePath(QStringLiteral("x"));
    // Several names may lead to one file, as when .DirIcon links to "foo.png", so each file is
    // asked for once. These are link ends, not links: extracting a link alone would leave its
    // target behind.
    QStringList wanted;
    for (const auto& [name, file] : std::as_const(entries))
        if (!wanted.contains(file)) wanted << file;
    for (const QString& file : std::as_const(icons))
        if (!wanted.contains(file)) wanted << file;
    // A status other than 0 may still have extracted the entry: what is there counts.
    (void)call(unsquashfs,
               at +
                   QStringList{QStringLiteral("-d"), dest, QStringLiteral("-n"), QStringLiteral("-q"),
                               QStringLiteral("-no-xattrs"), QStringLiteral("-no-wildcards"), path} +
                   wanted,
               extractTimeout);
    // Must come before the reads below and before work is removed, since folder modes taken from
    // the image could block both.
    makeOwnerAccessible(dest);
    std::optional<DesktopKeys> entry;
    QString entryName;
    // The first entry that can be read wins, in the sorted order of the top names; later ones are
    // not looked at.
    for (const auto& [name, file] : std::as_const(entries))
        if ((entry = readDesktopEntry(dest + u'/' + file, false))) {
            entryName = name;
            break;
        }
    if (!entry) return std::nullopt;

    AppImageEntry result;
    result.entryId = entryName.chopped(8);
    result.name = entry->value(QStringLiteral("Name"));
    result.version = entry->value(QStringLiteral("X-AppImage-Version"));
    result.genericName = entry->value(QStringLiteral("GenericName"));
    result.comment = entry->value(QStringLiteral("Comment"));
    result.categories = desktopList(entry->value(QStringLiteral("Categories")));
    const QString iconName = entry->value(QStringLiteral("Icon"));
    QString iconFile;
    // Icon=foo is looked up as "foo.png", then "foo.svg" and so on among the top-level names, and
    // the value found is the file that name leads to. With no match, .DirIcon is used if the image
    // has one.
    if (isIconName(iconName))
        for (const char* ext : {".png", ".svg", ".svgz", ".xpm"})
            if (icons.contains(iconName + QLatin1String(ext))) {
                iconFile = icons.value(iconName + QLatin1String(ext));
                break;
            }
    if (iconFile.isEmpty()) iconFile = icons.value(QStringLiteral(".DirIcon"));
    if (!iconFile.isEmpty() && !iconDir.isEmpty()) {
        if (const std::optional<QByteArray> bytes =
                readRegularFile(dest + u'/' + iconFile, maxIconBytes, false)) {
            // The hash of the image's path gives a plain file name without slashes that stays the
            // same between calls, so reading the image again overwrites its earlier copy of the
            // same type. The suffix comes from the resolved file: a .DirIcon that is itself the
            // image file gives a copy without one.
            const QString name = QString::fromLatin1(
                QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex());
            QFile copy(iconDir + u'/' + name + imageSuffix(iconFile));
            // The path is reported only when the full length was written; otherwise iconFile stays
            // empty.
            if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate) && copy.write(*bytes) == bytes->size())
                result.iconFile = copy.fileName();
        }
    }
    return result;
}

QStringList appImageMenuEntries(const QString& image, const QString& dataHome) {
    const QString folder = dataHome + QStringLiteral("/applications");
    QStringList found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.desktop")},
                                                     QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        const std::optional<DesktopKeys> entry = readDesktopEntry(path, false);
        if (!entry) continue;
        // A comparison of text: links are not resolved, so image has to be spelled the way the
        // entry spells it.
        if (execProgram(entry->value(QStringLiteral("Exec"))) == image ||
            entry->value(QStringLiteral("TryExec")) == image)
            found << path;
    }
    return found;
}

// Collects the icons the entries name, strikes out those that other entries name too, and only
// then turns the remaining values into files.
QStringList appImageMenuIcons(const QStringList& entries, const QString& dataHome,
                              const QStringList& dataDirs) {
    QStringList iconValues;
    for (const QString& path : entries)
        if (const std::optional<DesktopKeys> entry = readDesktopEntry(path, false)) {
            const QString icon = entry->value(QStringLiteral("Icon"));
            if (!icon.isEmpty() && !iconValues.contains(icon)) iconValues << icon;
        }
    if (iconValues.isEmpty()) return {};
    // Another entry naming the same icon shares it.
    QStringList folders{dataHome + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs)
        if (!folders.contains(dir + QStringLiteral("/applications")))
            folders << dir + QStringLiteral("/applications");
    for (const QString& folder : std::as_const(folders)) {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            const QString path = folder + u'/' + name;
            // The given entries must not count as other users of their own icons. They are
            // recognised by path text, so they need the form appImageMenuEntries builds from the
            // same dataHome; spelled otherwise, an entry would strike out its own icon.
            if (entries.contains(path)) continue;
            if (const std::optional<DesktopKeys> other = readDesktopEntry(path, true))
                iconValues.removeAll(other->value(QStringLiteral("Icon")));
        }
    }
    QStringList icons;
    // The closing slash belongs to the prefix test below: without it a sibling such as "icons-old"
    // would match as well.
    const QString iconsFolder = dataHome + QStringLiteral("/icons/");
    const QString pixmapsFolder = dataHome + QStringLiteral("/pixmaps/");
    for (const QString& icon : std::as_const(iconValues)) {
        if (isIconName(icon)) {
            for (const QString& file : hicolorIconFiles(dataHome, icon))
                if (!icons.contains(file)) icons << file;
            continue;
        }
        const QFileInfo file(icon);
        if ((icon.startsWith(iconsFolder) || icon.startsWith(pixmapsFolder)) && file.isFile() &&
            !file.isSymLink() && file.canonicalFilePath() == QDir::cleanPath(icon) && !icons.contains(icon))
            icons << icon;
    }
    return icons;
}

// Takes two passes because the mount folders must all be known before apps can be matched, and an
// app may stand before its runtime in the list.
AppImageProcesses appImageProcesses(const QString& image, const QList<ProcEntry>& processes) {
    AppImageProcesses found;
    QStringList mounts;
    for (const ProcEntry& p : processes) {
        if (p.comm != image) continue;
        found.runtimes << p;
        const std::optional<QByteArray> cmdline = readRegularFile(
            procRoot() + u'/' + QString::number(p.pid) + QStringLiteral("/cmdline"), 64 * 1024);
        // The process may have ended since the list was made. It still counts as a runtime but
        // adds no mount folder.
        if (!cmdline) continue;
        for (const QByteArray& raw : cmdline->split('\0')) {
            const QString arg = QFile::decodeName(raw);
            // Only an argument whose last part starts with ".mount_" is the folder itself:
            // "/tmp/.mount_fooAb" is taken, "/tmp/.mount_fooAb/usr/bin/foo" is not.
            if (arg.startsWith(u'/') && QFileInfo(arg).fileName().startsWith(QLatin1String(".mount_")) &&
                !mounts.contains(arg))
                mounts << arg;
        }
    }
    // The added slash keeps "/tmp/.mount_fooAb" from claiming a program in "/tmp/.mount_fooAbc".
    // The break lists a process once even if several mounts match.
    for (const ProcEntry& p : processes)
        for (const QString& mount : std::as_const(mounts))
            if (p.comm.startsWith(mount + u'/')) {
                found.app << p;
                break;
            }
    return found;
}

} // namespace kv::platform
