#include "platform/apps.h"

#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <chrono>
#include <memory>
#include <sys/stat.h>

namespace kv::platform {
namespace {

// How often the folders of the entries are checked for changes: the lookups come many times per
// sample, and an app installed a few seconds ago may wait that long for its name.
constexpr auto recheckInterval = std::chrono::seconds(5);

QMutex rootMutex;
QString rootValue; // empty: the real file system

QString root() {
    QMutexLocker lock(&rootMutex);
    return rootValue;
}

// Where a path the entries name lies on disk: under the fixture tree tests point at, else itself.
QString onDisk(const QString& path) {
    return root() + path;
}

QString dataHome() {
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    if (value.startsWith(QLatin1Char('/'))) return value;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QStringList dataDirs() {
    QStringList dirs;
    for (const QString& dir :
         qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (dir.startsWith(QLatin1Char('/'))) dirs << dir;
    if (dirs.isEmpty()) dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QStringLiteral("/");
    return path.left(slash);
}

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString realPathOf(const QString& path) {
    const QString canonical = QFileInfo(onDisk(path)).canonicalFilePath();
    if (canonical.isEmpty()) return path;
    const QString r = root();
    if (r.isEmpty()) return canonical;
    return canonical.startsWith(r + QLatin1Char('/')) ? canonical.mid(r.size()) : path;
}

// Folders that hold the programs of many packages: a program there is matched exactly, and
// nothing below them belongs to an app because of its place.
bool isSharedFolder(const QString& dir) {
    static const QSet<QString> shared{
        QStringLiteral("/"),
        QStringLiteral("/usr"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/bin"),
        QStringLiteral("/sbin"),
        QStringLiteral("/usr/local"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/local/sbin"),
        QStringLiteral("/usr/games"),
        QStringLiteral("/usr/local/games"),
        QStringLiteral("/usr/lib"),
        QStringLiteral("/usr/lib32"),
        QStringLiteral("/usr/lib64"),
        QStringLiteral("/usr/libexec"),
        QStringLiteral("/usr/local/lib"),
        QStringLiteral("/usr/local/libexec"),
        QStringLiteral("/usr/share"),
        QStringLiteral("/usr/local/share"),
        QStringLiteral("/lib"),
        QStringLiteral("/lib64"),
        QStringLiteral("/opt"),
        QStringLiteral("/snap"),
        QStringLiteral("/snap/bin"),
        QStringLiteral("/app"),
        QStringLiteral("/app/bin"),
        QStringLiteral("/home"),
        QStringLiteral("/var/lib/flatpak/exports/bin"),
    };
    if (shared.contains(dir)) return true;
    const QString home = QDir::homePath();
    if (dir == home || dir == home + QStringLiteral("/bin") || dir == home + QStringLiteral("/.local") ||
        dir == home + QStringLiteral("/.local/bin") || dir == home + QStringLiteral("/.local/share") ||
        dir == home + QStringLiteral("/.local/lib"))
        return true;
    // /usr/lib/x86_64-linux-gnu and its kin hold the libraries of every package.
    return fileNameOf(dir).contains(QLatin1String("-linux-gnu"));
}

// Exec= split into words as the desktop entry format quotes them, field codes dropped.
QStringList execWords(const QString& exec) {
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u' ' || c == u'\t') {
            if (any || !word.isEmpty()) words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty()) words << word;
    QStringList kept;
    for (const QString& w : std::as_const(words)) {
        if (w.size() == 2 && w[0] == u'%') continue; // %f %U %i %c %k ...
        kept << w;
    }
    return kept;
}

struct Entry {
    QString id;
    QString name;
    QString icon;
    QString exec;
    QString flatpak;
    QString snap;
    QString path;
    bool hidden = false;
    bool noDisplay = false;
    bool application = false;
    bool settings = false; // in the Settings category: a settings dialog
};

Entry readEntry(const QString& path) {
    Entry e;
    e.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return e;
    const QByteArray text = file.read(256 * 1024);
    bool inMain = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1).trimmed());
        if (key == "Type")
            e.application = value == QLatin1String("Application");
        else if (key == "Name")
            e.name = value;
        else if (key == "Icon")
            e.icon = value;
        else if (key == "Exec")
            e.exec = value;
        else if (key == "X-Flatpak")
            e.flatpak = value;
        else if (key == "X-SnapInstanceName")
            e.snap = value;
        else if (key == "Hidden")
            e.hidden = value == QLatin1String("true");
        else if (key == "NoDisplay")
            e.noDisplay = value == QLatin1String("true");
        else if (key == "Categories")
            e.settings = desktopList(value).contains(QLatin1String("Settings"));
    }
    return e;
}

// One desktop entry file below an applications/ folder, with its desktop file id.
void collectEntries(const QString& root, const QString& dir, const QString& prefix,
                    QList<QPair<QString, QString>>& out, QList<QString>& folders, int depth) {
    const QDir d(dir);
    folders << dir;
    const QFileInfoList infos =
        d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : infos) {
        if (info.isDir()) {
            if (depth < 3)
                collectEntries(root, info.filePath(), prefix + info.fileName() + u'-', out, folders,
                               depth + 1);
        } else if (info.fileName().endsWith(QLatin1String(".desktop"))) {
            out.append({prefix + info.fileName().chopped(8), info.filePath()});
        }
    }
}

struct FlatpakApp {
    qsizetype app = 0;
    QString files; // what the sandbox sees as /app
};

struct Index {
    QList<DesktopApp> apps;
    QHash<QString, qsizetype> byId;
    QHash<QString, qsizetype> byExecutable;
    QHash<QString, qsizetype> byFolder;
    QList<FlatpakApp> flatpaks;
    QList<QString> folders;                // the folders whose changes make the index stale
    QList<qint64> folderTimes;             // their modification times, in nanoseconds
    QString environment;                   // the variables the index was read under
    QHash<QString, qsizetype> lookups;     // executable -> app, or -1: what was found before
    QHash<QString, qsizetype> unitLookups; // systemd unit -> app, or -1
    QHash<QString, QString> icons;
};

qint64 modificationNs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString environmentKey() {
    return qEnvironmentVariable("XDG_DATA_HOME") + QChar(0) + qEnvironmentVariable("XDG_DATA_DIRS") +
           QChar(0) + qEnvironmentVariable("PATH") + QChar(0) + QDir::homePath() + QChar(0) + root();
}

QString findProgram(const QString& program) {
    if (program.startsWith(QLatin1Char('/')))
        return QFileInfo(onDisk(program)).isFile() ? program : QString();
    if (program.contains(QLatin1Char('/'))) return {};
    QStringList path = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (path.isEmpty())
        path = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    for (const QString& dir : std::as_const(path)) {
        const QString candidate = dir + QLatin1Char('/') + program;
        const QFileInfo info(onDisk(candidate));
        if (info.isFile() && info.isExecutable()) return candidate;
    }
    return {};
}

// How plainly an entry starts its app: the main entry of an app family (LibreOffice, not
// LibreOffice Writer) passes the fewest arguments, and the entry that runs a program bare names
// it rather than one that opens a mode of it (xfce4-terminal, not xfce4-terminal --preferences).
int plainness(const QStringList& words) {
    return int(words.size());
}

// The app's own program in its folder under /usr/lib or /opt, of the entry's name or its
// program's: what a launcher script in a shared bin folder starts (Debian's /usr/bin/chromium
// runs /usr/lib/chromium/chromium). Empty when there is none.
QString ownProgramOf(const QString& id, const QString& programName) {
    for (const QString& name : {programName, id}) {
        if (name.isEmpty() || name.contains(QLatin1Char('/'))) continue;
        for (const char* prefix : {"/usr/lib/", "/opt/"}) {
            const QString candidate = QLatin1String(prefix) + name + QLatin1Char('/') + name;
            const QFileInfo info(onDisk(candidate));
            if (info.isFile() && info.isExecutable()) return candidate;
        }
    }
    return {};
}

std::unique_ptr<Index> buildIndex() {
    auto index = std::make_unique<Index>();
    index->environment = environmentKey();
    QSet<QString> seenIds;
    QHash<QString, int> folderPlainness;
    QHash<QString, int> executablePlainness;
    for (const QString& base : applicationDataDirs()) {
        const QString root = base + QStringLiteral("/applications");
        QList<QPair<QString, QString>> files;
        collectEntries(root, root, QString(), files, index->folders, 0);
        for (const auto& [id, path] : std::as_const(files)) {
            // The first folder that has an id decides for it, also when it hides the app.
            if (seenIds.contains(id)) continue;
            seenIds.insert(id);
            const Entry e = readEntry(path);
            if (!e.application || e.hidden || e.noDisplay || e.name.isEmpty() || e.exec.isEmpty()) continue;
            QStringList words = execWords(e.exec);
            while (!words.isEmpty() && (fileNameOf(words.first()) == QLatin1String("env") ||
                                        (words.first().contains(QLatin1Char('=')) &&
                                         !words.first().startsWith(QLatin1Char('/')))))
                words.removeFirst();
            if (words.isEmpty()) continue;
            DesktopApp app;
            app.id = id;
            app.name = e.name;
            app.icon = e.icon;
            app.entry = path;
            const QString program = words.first();
            const QString programName = fileNameOf(program);

            if (programName == QLatin1String("flatpak") || !e.flatpak.isEmpty()) {
                QString flatpakId = e.flatpak;
                if (flatpakId.isEmpty()) {
                    const qsizetype run = words.indexOf(QStringLiteral("run"));
                    for (qsizetype i = run + 1; run >= 0 && i < words.size(); ++i)
                        if (!words[i].startsWith(QLatin1Char('-'))) {
                            flatpakId = words[i];
                            break;
                        }
                }
                const qsizetype exports = path.indexOf(QLatin1String("/exports/share/applications/"));
                if (flatpakId.isEmpty() || exports < 0) continue;
                app.folder = path.left(exports) + QStringLiteral("/app/") + flatpakId;
                index->apps.append(app);
                index->byId.insert(app.id, index->apps.size() - 1);
                index->flatpaks.append(
                    {index->apps.size() - 1, app.folder + QStringLiteral("/current/active/files")});
                index->byFolder.insert(app.folder, index->apps.size() - 1);
                continue;
            }

            QString snap = e.snap;
            if (snap.isEmpty() && program.startsWith(QLatin1String("/snap/bin/")))
                snap = programName.section(u'.', 0, 0);
            if (!snap.isEmpty()) {
                app.folder = QStringLiteral("/snap/") + snap;
                index->apps.append(app);
                index->byId.insert(app.id, index->apps.size() - 1);
                if (!index->byFolder.contains(app.folder))
                    index->byFolder.insert(app.folder, index->apps.size() - 1);
                continue;
            }

            // A script run by an interpreter names the interpreter's process, which is not the app.
            if (isInterpreterName(programName)) continue;
            const int plain = plainness(words);
            // A settings entry that passes its program arguments opens that program's settings
            // (xfce4-panel --preferences): it names the dialog, not the program.
            if (e.settings && plain > 1) continue;
            const QString found = findProgram(program);
            if (found.isEmpty()) continue; // not installed, or not on this PATH
            const QString real = realPathOf(found);
            if (isInterpreterName(fileNameOf(real))) continue;
            QString folder = parentOf(real);
            if (fileNameOf(folder) == QLatin1String("bin") && !isSharedFolder(folder))
                folder = parentOf(folder);
            const QString own = isSharedFolder(folder) ? ownProgramOf(id, programName) : QString();
            if (!own.isEmpty()) folder = parentOf(own);
            app.folder = isSharedFolder(folder) ? real : folder;
            index->apps.append(app);
            const qsizetype at = index->apps.size() - 1;
            index->byId.insert(app.id, at);
            for (const QString& exe : {found, real, own}) {
                if (exe.isEmpty()) continue;
                const auto known = executablePlainness.constFind(exe);
                if (known == executablePlainness.constEnd() || plain < *known) {
                    index->byExecutable.insert(exe, at);
                    executablePlainness.insert(exe, plain);
                }
            }
            const auto known = folderPlainness.constFind(app.folder);
            if (known == folderPlainness.constEnd() || plain < *known) {
                index->byFolder.insert(app.folder, at);
                folderPlainness.insert(app.folder, plain);
            }
        }
    }
    for (const QString& folder : std::as_const(index->folders))
        index->folderTimes << modificationNs(folder);
    return index;
}

struct Holder {
    QMutex mutex;
    std::unique_ptr<Index> index;
    std::chrono::steady_clock::time_point checked{};
};

Holder& holder() {
    static Holder h;
    return h;
}

bool stale(const Index& index) {
    if (index.environment != environmentKey()) return true;
    for (qsizetype i = 0; i < index.folders.size(); ++i)
        if (modificationNs(index.folders[i]) != index.folderTimes[i]) return true;
    // A folder that appeared since (a first Flatpak install) also counts.
    for (const QString& base : applicationDataDirs()) {
        const QString root = base + QStringLiteral("/applications");
        if (!index.folders.contains(root) && QFileInfo(root).isDir()) return true;
    }
    return false;
}

// The index, read again when it is missing or its folders changed. Called with the lock held.
Index& currentIndex(Holder& h) {
    const auto now = std::chrono::steady_clock::now();
    if (!h.index) {
        h.index = buildIndex();
        h.checked = now;
    } else if (now - h.checked >= recheckInterval || h.index->environment != environmentKey()) {
        h.checked = now;
        if (stale(*h.index)) h.index = buildIndex();
    }
    return *h.index;
}

std::optional<qsizetype> findApp(Index& index, const QString& exe) {
    if (exe.isEmpty() || !exe.startsWith(QLatin1Char('/'))) return std::nullopt;
    if (const auto known = index.lookups.constFind(exe); known != index.lookups.constEnd())
        return *known < 0 ? std::nullopt : std::optional<qsizetype>(*known);
    std::optional<qsizetype> found;
    if (const auto exact = index.byExecutable.constFind(exe); exact != index.byExecutable.constEnd())
        found = *exact;
    if (!found && exe.startsWith(QLatin1String("/app/"))) {
        // Inside a Flatpak sandbox the app's files are /app; on the host they lie in its deployment.
        const QString inside = exe.mid(4);
        for (const FlatpakApp& f : std::as_const(index.flatpaks))
            if (QFileInfo::exists(f.files + inside)) {
                found = f.app;
                break;
            }
    }
    for (QString dir = parentOf(exe); !found && dir != QLatin1String("/"); dir = parentOf(dir)) {
        if (const auto at = index.byFolder.constFind(dir); at != index.byFolder.constEnd()) found = *at;
    }
    // Bounded: a long-running machine sees many one-off executables.
    if (index.lookups.size() > 4096) index.lookups.clear();
    index.lookups.insert(exe, found.value_or(-1));
    return found;
}

// The desktop file ids a systemd unit or slice the desktop started an app in may name, the likeliest
// first. The names are app[-<launcher>]-<id>[-<n>].scope, app[-<launcher>]-<id>[@<n>].service
// and app-<id>.slice, with a "-" of the id escaped as \x2d (launchers that do not escape it
// exist): every run of the pieces between dashes is a candidate, longer runs and later ones first.
QStringList unitCandidates(const QString& unit) {
    QStringView name(unit);
    if (!name.startsWith(u"app-")) return {};
    name = name.mid(4);
    if (name.endsWith(u".service")) {
        name.chop(8);
        const qsizetype at = name.indexOf(u'@');
        if (at >= 0) name.truncate(at);
    } else if (name.endsWith(u".scope") || name.endsWith(u".slice")) {
        name.chop(6);
    } else {
        return {};
    }
    QByteArray bytes;
    const QByteArray raw = name.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes += char(value);
                i += 3;
                continue;
            }
        }
        bytes += raw[i];
    }
    const QStringList pieces = QString::fromUtf8(bytes).split(QLatin1Char('-'));
    // A launcher, an id and a number, the id's own dashes among them: never this many.
    if (pieces.size() > 16) return {};
    QStringList candidates;
    for (qsizetype length = pieces.size(); length > 0; --length)
        for (qsizetype start = pieces.size() - length; start >= 0; --start) {
            const QString id = pieces.mid(start, length).join(QLatin1Char('-'));
            if (!id.isEmpty()) candidates << id;
        }
    return candidates;
}

} // namespace

void setAppsRoot(const QString& rootDir) {
    QMutexLocker lock(&rootMutex);
    rootValue = rootDir;
}

QStringList applicationDataDirs() {
    QStringList dirs;
    const auto add = [&dirs](const QString& dir) {
        const QString clean = withoutTrailingSlash(dir);
        if (!dirs.contains(clean)) dirs << clean;
    };
    add(dataHome());
    for (const QString& dir : dataDirs())
        add(dir);
    add(dataHome() + QStringLiteral("/flatpak/exports/share"));
    add(QStringLiteral("/var/lib/flatpak/exports/share"));
    add(QStringLiteral("/var/lib/snapd/desktop"));
    return dirs;
}

bool isInterpreterName(const QString& name) {
    static const QSet<QString> names{
        QStringLiteral("python"), QStringLiteral("python2"),  QStringLiteral("python3"),
        QStringLiteral("pypy"),   QStringLiteral("pypy3"),    QStringLiteral("node"),
        QStringLiteral("nodejs"), QStringLiteral("bun"),      QStringLiteral("deno"),
        QStringLiteral("java"),   QStringLiteral("perl"),     QStringLiteral("ruby"),
        QStringLiteral("php"),    QStringLiteral("lua"),      QStringLiteral("tclsh"),
        QStringLiteral("wish"),   QStringLiteral("gjs"),      QStringLiteral("mono"),
        QStringLiteral("dotnet"), QStringLiteral("electron"), QStringLiteral("sh"),
        QStringLiteral("bash"),   QStringLiteral("dash"),     QStringLiteral("zsh"),
        QStringLiteral("fish"),   QStringLiteral("ksh"),      QStringLiteral("csh"),
        QStringLiteral("tcsh"),   QStringLiteral("env"),
    };
    if (names.contains(name)) return true;
    // Versioned names: python3.11, perl5.36.0, ruby3.1, lua5.4.
    static const QRegularExpression versioned(
        QStringLiteral("^(python|pypy|perl|ruby|lua|php|node|electron)[0-9][0-9.]*$"));
    return versioned.match(name).hasMatch();
}

std::optional<DesktopApp> appForExecutable(const QString& exe) {
    Holder& h = holder();
    QMutexLocker lock(&h.mutex);
    Index& index = currentIndex(h);
    const std::optional<qsizetype> at = findApp(index, exe);
    if (!at) return std::nullopt;
    return index.apps[*at];
}

std::optional<DesktopApp> appForUnit(const QString& unit) {
    if (unit.isEmpty()) return std::nullopt;
    Holder& h = holder();
    QMutexLocker lock(&h.mutex);
    Index& index = currentIndex(h);
    auto known = index.unitLookups.constFind(unit);
    if (known == index.unitLookups.constEnd()) {
        qsizetype found = -1;
        for (const QString& id : unitCandidates(unit))
            if (const auto at = index.byId.constFind(id); at != index.byId.constEnd()) {
                found = *at;
                break;
            }
        // Bounded: every launch of an app is a unit of its own.
        if (index.unitLookups.size() > 4096) index.unitLookups.clear();
        known = index.unitLookups.insert(unit, found);
    }
    if (*known < 0) return std::nullopt;
    return index.apps[*known];
}

std::optional<DesktopApp> appAtFolder(const QString& folder) {
    Holder& h = holder();
    QMutexLocker lock(&h.mutex);
    Index& index = currentIndex(h);
    if (const auto at = index.byFolder.constFind(folder); at != index.byFolder.constEnd())
        return index.apps[*at];
    if (const auto at = index.byExecutable.constFind(folder); at != index.byExecutable.constEnd())
        return index.apps[*at];
    return std::nullopt;
}

QString iconFile(const DesktopApp& app, int size) {
    QString icon = app.icon;
    if (icon.isEmpty()) return {};
    if (icon.startsWith(QLatin1Char('/'))) return QFileInfo(onDisk(icon)).isFile() ? onDisk(icon) : QString();
    Holder& h = holder();
    const QString key = icon + QChar(0) + QString::number(size);
    {
        QMutexLocker lock(&h.mutex);
        const Index& index = currentIndex(h);
        if (const auto known = index.icons.constFind(key); known != index.icons.constEnd()) return *known;
    }
    for (const char* ext : {".png", ".svg", ".xpm"})
        if (icon.endsWith(QLatin1String(ext))) icon.chop(4);
    // The hicolor sizes from the closest one above the wanted size, then smaller ones, then scalable.
    static const int sizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
    QStringList subdirs;
    for (int s : sizes)
        if (s >= size) subdirs << QStringLiteral("%1x%1").arg(s);
    for (auto it = std::rbegin(sizes); it != std::rend(sizes); ++it)
        if (*it < size) subdirs << QStringLiteral("%1x%1").arg(*it);
    subdirs << QStringLiteral("scalable");
    QString found;
    const QStringList bases = applicationDataDirs();
    for (const QString& sub : std::as_const(subdirs)) {
        for (const QString& base : bases) {
            for (const char* ext : {".png", ".svg"}) {
                const QString candidate = base + QStringLiteral("/icons/hicolor/") + sub +
                                          QStringLiteral("/apps/") + icon + QLatin1String(ext);
                if (QFileInfo(candidate).isFile()) {
                    found = candidate;
                    break;
                }
            }
            if (!found.isEmpty()) break;
        }
        if (!found.isEmpty()) break;
    }
    for (qsizetype i = 0; found.isEmpty() && i < bases.size(); ++i)
        for (const char* ext : {".png", ".svg", ".xpm"}) {
            const QString candidate = bases[i] + QStringLiteral("/pixmaps/") + icon + QLatin1String(ext);
            if (QFileInfo(candidate).isFile()) {
                found = candidate;
                break;
            }
        }
    QMutexLocker lock(&h.mutex);
    currentIndex(h).icons.insert(key, found);
    return found;
}

} // namespace kv::platform
