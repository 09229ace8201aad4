// The small rules of the storage scan and cleanup.
#include "storage/storage.h"

#include "core/groups.h"
#include "platform/apps.h"
#include "platform/procfs.h"
#include "platform/userdirs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace kv {

namespace {
// Decides what counts as a cleanup candidate and what may be moved: name, size and age rules pick
// files, path rules hold things back, and process rules tell which browsers are in use. Path
// checks come in two layers, one on the text as written and one on where resolvedPath says its
// links lead. trashCheck joins both and compares the target with the one recorded in the item, so
// its answer holds only for the moment it is asked. Home paths are expected without a trailing
// slash, since folders are matched by adding one.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}
} // namespace

// Names that differ only in case, digits and the dropped signs share a key. For project "app",
// "App-1.2 (3).APK" splits at the last dot into "app-1.2 (3)" and "apk" and gives "app|apk|app".
// Letters stay, so "app-v2.apk" gives "app|apk|appv" and is kept apart.
QString duplicateKey(const QString& project, const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    const QString stem = (dot < 0 ? fileName : fileName.left(dot)).toLower();
    static const QString dropped = QStringLiteral("0123456789.-_ ()");
    QString filtered;
    filtered.reserve(stem.size());
    for (const QChar c : stem) {
        if (!dropped.contains(c)) filtered.append(c);
    }
    return project + QLatin1Char('|') + ext + QLatin1Char('|') + filtered;
}

// In each group the newest keep files are held back, and of the rest only those more than 86400
// behind now are returned. With keep 1 and ages 10, 1000 and 200000, the first is held, the second
// is too recent and the third comes back. A negative keep counts as 0.
QList<FileCand> olderVersionCandidates(const QList<FileCand>& candidates, qint64 keep, double now) {
    QStringList order;
    QHash<QString, QList<FileCand>> groups;
    for (const FileCand& c : candidates) {
        auto it = groups.find(c.group);
        if (it == groups.end()) {
            // The groups are remembered as they first appear, because walking a QHash gives no
            // fixed order.
            order.append(c.group);
            it = groups.insert(c.group, {});
        }
        it->append(c);
    }
    const qint64 held = std::max<qint64>(keep, 0);
    QList<FileCand> result;
    for (const QString& key : order) {
        QList<FileCand>& group = groups[key];
        std::stable_sort(group.begin(), group.end(),
                         [](const FileCand& a, const FileCand& b) { return a.mtime > b.mtime; });
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (i < held) continue;
            if (now - group[i].mtime > 86400) result.append(group[i]);
        }
    }
    // Largest first across the groups; the stable sort leaves equal sizes in group order, newest
    // first within a group.
    std::stable_sort(result.begin(), result.end(),
                     [](const FileCand& a, const FileCand& b) { return a.bytes > b.bytes; });
    return result;
}

bool isProtectedPath(const QString& path, const QString& homeDir) {
    // The personal folders as the desktop names them (~/문서 on a Korean desktop), and the
    // English names whatever it says.
    for (const QString& folder : platform::personalFolders(homeDir)) {
        // The added slash keeps "Documents2" from matching "Documents".
        if (path == folder || path.startsWith(folder + QLatin1Char('/'))) return true;
    }
    if (path.contains(QLatin1String("/.git/")) || path.endsWith(QLatin1String("/.git"))) return true;
    // The home folder, the root and the tmp folders are protected only as themselves; these tests
    // don't cover what lies in them.
    if (path == homeDir || path == QLatin1String("/")) return true;
    return path == QLatin1String("/private/tmp") || path == QLatin1String("/tmp");
}

bool isInsideBuildOutputDir(const QString& path) {
    static const QSet<QString> names = {
        QStringLiteral("build"),   QStringLiteral("dist"),   QStringLiteral("release"), QStringLiteral("out"),
        QStringLiteral("_upload"), QStringLiteral("업로드"), QStringLiteral("_deliver")};
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return false;
    // The last part is left out, being the item itself: "/a/build/x.apk" is inside, "/a/build"
    // isn't. Case matters, so "Release" doesn't count.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (names.contains(parts[i])) return true;
    }
    return false;
}

bool isDevCacheName(const QString& name) {
    static const QSet<QString> names = {QStringLiteral("com.apple.dt.Xcode"),
                                        QStringLiteral("org.swift.swiftpm"),
                                        QStringLiteral("Homebrew"),
                                        QStringLiteral("pip"),
                                        QStringLiteral("com.apple.dt.instruments"),
                                        QStringLiteral("SwiftPM"),
                                        QStringLiteral("CocoaPods"),
                                        QStringLiteral("typescript"),
                                        QStringLiteral("Yarn"),
                                        QStringLiteral("yarn"), // its Linux spelling
                                        QStringLiteral("node-gyp"),
                                        QStringLiteral("go-build")};
    return names.contains(name);
}

// Rows are filled by position, so a new one has to follow the field order of BrowserCache. The two
// lists that end a row serve isBrowserRunning: desktop ids, then program names for a program that
// no installed app claims.
const QList<BrowserCache>& browserCacheTable() {
    static const QList<BrowserCache> table = {
        {QStringLiteral("Chrome"),
         QStringLiteral("Google/Chrome"),
         QStringLiteral("Google Chrome"),
         QStringLiteral("google-chrome"),
         {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-beta"),
          QStringLiteral("google-chrome-unstable"), QStringLiteral("com.google.Chrome")},
         {QStringLiteral("chrome"), QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
          QStringLiteral("google-chrome-beta"), QStringLiteral("google-chrome-unstable")}},
        {QStringLiteral("Firefox"),
         QStringLiteral("Firefox"),
         QStringLiteral("Firefox"),
         QStringLiteral("mozilla/firefox"),
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox"),
          QStringLiteral("firefox_firefox")},
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("firefox-bin"),
          QStringLiteral("firefox.real")}},
        {QStringLiteral("Microsoft Edge"),
         QStringLiteral("Microsoft Edge"),
         QStringLiteral("Microsoft Edge"),
         QStringLiteral("microsoft-edge"),
         {QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-beta"),
          QStringLiteral("microsoft-edge-dev"), QStringLiteral("com.microsoft.Edge")},
         {QStringLiteral("msedge"), QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable"),
          QStringLiteral("microsoft-edge-beta"), QStringLiteral("microsoft-edge-dev")}},
        {QStringLiteral("Brave"),
         QStringLiteral("BraveSoftware"),
         QStringLiteral("Brave Browser"),
         QStringLiteral("BraveSoftware/Brave-Browser"),
         {QStringLiteral("brave-browser"), QStringLiteral("brave-browser-beta"),
          QStringLiteral("brave-browser-nightly"), QStringLiteral("com.brave.Browser"),
          QStringLiteral("brave_brave")},
         {QStringLiteral("brave"), QStringLiteral("brave-browser"), QStringLiteral("brave-browser-stable"),
          QStringLiteral("brave-browser-beta"), QStringLiteral("brave-browser-nightly")}},
        {QStringLiteral("Arc"),
         QStringLiteral("company.thebrowser.Browser"),
         QStringLiteral("Arc"),
         QString(),
         {},
         {QStringLiteral("Arc")}},
        {QStringLiteral("Chromium"),
         QString(),
         QStringLiteral("Chromium"),
         QStringLiteral("chromium"),
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
          QStringLiteral("org.chromium.Chromium"), QStringLiteral("chromium_chromium")},
         {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
    };
    return table;
}

// For "Arc" this looks for "/Arc.app/": the leading slash keeps "MyArc.app" from matching, and the
// trailing one asks for a path within the bundle. Empty text gives true.
bool isAppNotRunning(const QString& app, const QString& psText) {
    return !psText.contains(QLatin1Char('/') + app + QLatin1String(".app/"));
}

bool isBrowserRunning(const BrowserCache& browser, const QStringList& executables) {
    for (const QString& exe : executables) {
        // The installed app the program belongs to decides: Flatpak's Chromium runs a "chrome"
        // that is not Google's.
        if (const std::optional<platform::DesktopApp> owner = platform::appForExecutable(exe)) {
            // The space after the name admits "Google Chrome Beta" but not a longer word that
            // merely begins the same.
            if (browser.desktopIds.contains(owner->id) || owner->name == browser.appName ||
                owner->name.startsWith(browser.appName + QLatin1Char(' ')))
                return true;
            continue;
        }
        if (browser.executableNames.contains(lastPathComponent(exe))) return true;
    }
    return false;
}

bool isOldInstaller(const QString& fileName, double bytes, double mtime, double now) {
    static const QSet<QString> exts = {QStringLiteral("dmg"), QStringLiteral("zip"), QStringLiteral("pkg"),
                                       QStringLiteral("iso"), QStringLiteral("xip")};
    // The size limit is inclusive and the age limit isn't: 52428800 bytes (50 MiB) passes, an age
    // of exactly 1814400 doesn't.
    return exts.contains(extensionOf(fileName).toLower()) && bytes >= 52428800 && now - mtime > 1814400;
}

// Resolves the links of the whole path or, when that fails as for a missing item, of its parent
// alone, and puts the last part back: with /home/a/link leading to /data, a missing
// "/home/a/link/new" gives "/data/new". Empty when the parent can't be resolved either.
QString resolvedPath(const QString& path) {
    char buffer[PATH_MAX];
    if (::realpath(QFile::encodeName(path).constData(), buffer)) return QFile::decodeName(buffer);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (!::realpath(QFile::encodeName(parent).constData(), buffer)) return {};
    QString resolved = QFile::decodeName(buffer);
    if (!resolved.endsWith(QLatin1Char('/'))) resolved += QLatin1Char('/');
    return resolved + path.mid(slash + 1);
}

namespace {
// The folder itself isn't inside. An empty folder has to be turned away first, since adding the
// slash would make it match every absolute path.
bool isInside(const QString& path, const QString& folder) {
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

// Empty when the home folder resolves to itself or can't be resolved; the callers take that as no
// second home to test.
QString realHomeOf(const QString& homeDir) {
    const QString real = resolvedPath(homeDir);
    return real == homeDir ? QString() : real;
}

// isProtectedPath of where the path's links lead, the path as written being checked already.
bool leadsIntoProtected(const QString& path, const QString& resolved, const QString& homeDir) {
    // An equal path was already checked as written. An empty one can't come from trashCheck, where
    // it would differ from the recorded realPath, which isn't empty by then.
    if (resolved.isEmpty() || resolved == path) return false;
    if (isProtectedPath(resolved, homeDir)) return true;
    // The home folder may itself be reached through a link.
    const QString realHome = realHomeOf(homeDir);
    // With /home/a linked to /data/a, a target of /data/a/Documents is missed by the test against
    // /home/a and caught here.
    return !realHome.isEmpty() && isProtectedPath(resolved, realHome);
}

// Whether resolved, where a path inside the home folder leads, lies inside it too.
bool leadsInsideHome(const QString& resolved, const QString& homeDir) {
    return isInside(resolved, homeDir) || isInside(resolved, realHomeOf(homeDir));
}
} // namespace

bool isProtectedTarget(const QString& path, const QString& homeDir) {
    // Only a path not protected as written is resolved.
    return isProtectedPath(path, homeDir) || leadsIntoProtected(path, resolvedPath(path), homeDir);
}

// For a caller that has resolved the path already; with resolved empty, only the path as written
// is judged.
bool isProtectedTarget(const QString& path, const QString& resolved, const QString& homeDir) {
    return isProtectedPath(path, homeDir) || leadsIntoProtected(path, resolved, homeDir);
}

const QList<ModelFolder>& modelFolderTable() {
    static const QList<ModelFolder> table = {
        {QStringLiteral("Ollama 모델"), QStringLiteral("/.ollama/models")},
        {QStringLiteral("허깅페이스 모델"), QStringLiteral("/.cache/huggingface/hub")},
        {QStringLiteral("LM Studio 모델"), QStringLiteral("/.lmstudio/models")},
        {QStringLiteral("LM Studio 모델(옛 위치)"), QStringLiteral("/.cache/lm-studio/models")},
    };
    return table;
}

bool isModelFolder(const QString& path) {
    for (const ModelFolder& row : modelFolderTable()) {
        // Matches the model folder itself under any home, not what lies in it. The slash that
        // starts each row's folder makes the match begin at a whole folder name.
        if (path.endsWith(row.folder)) return true;
    }
    return false;
}

TrashCheck trashCheck(const StorageItem& item, const QString& homeDir) {
    if (!item.include || !item.isFilePath() || item.realPath.isEmpty() || isModelFolder(item.path) ||
        !isInside(item.path, homeDir) || isProtectedPath(item.path, homeDir))
        return TrashCheck::refused;
    // A folder on the way swapped for a link since the scan would take something never scanned.
    const QString resolved = resolvedPath(item.path);
    // Comes before the tests on the target, so an item that now leads into a protected folder is
    // reported as changed, which clean logs, and not refused in silence.
    if (resolved != item.realPath) return TrashCheck::changed;
    // The target is the recorded one here, yet a link in the home folder may have led outside it,
    // or into a personal folder, from the start.
    if (!leadsInsideHome(resolved, homeDir) || leadsIntoProtected(item.path, resolved, homeDir))
        return TrashCheck::refused;
    return TrashCheck::allowed;
}

// Gives one entry for each process whose program can be told, so a program running twice is listed
// twice. A process that ends before its links are read yields nothing and is left out.
QStringList runningExecutables() {
    const QString root = platform::procRoot();
    QStringList result;
    const QStringList pids = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric) continue;
        const QString dir = root + QLatin1Char('/') + pid;
        char buffer[PATH_MAX];
        // readlink adds no terminating zero, so the count it returns is the only mark of where the
        // path ends.
        const ssize_t n = ::readlink(QFile::encodeName(dir + QStringLiteral("/exe")).constData(), buffer,
                                     sizeof(buffer) - 1);
        QString exe;
        if (n > 0) {
            exe = QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(n)));
            // A binary replaced by an update while it runs.
            if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);
        } else {
            // Another user's process, or a kernel thread: fall back to the first argument.
            QFile cmdline(dir + QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly)) {
                const QByteArray data = cmdline.read(PATH_MAX);
                // Arguments are separated by zero bytes. A kernel thread has an empty cmdline,
                // which leaves exe empty, so it is dropped below.
                const qsizetype end = data.indexOf('\0');
                exe = QFile::decodeName(end < 0 ? data : data.left(end));
            }
        }
        if (!exe.isEmpty()) result.append(exe);
    }
    return result;
}

} // namespace kv
