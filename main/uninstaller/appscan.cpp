/*
 * Builds the list of installed apps from three sources: .app bundles, AppImage files and Flatpak
 * deployments. AppScanner::start collects the paths of running apps from the process list in the
 * background and hands them to scanApps, which turns every accepted entry into an AppRec and
 * afterwards has du fill in the sizes in parallel. The result goes into the cached list and out
 * through the finished signal. The path is what links a record to its running state, so the code
 * that reads processes and the code that reads folders must spell paths alike.
 */
#include "uninstaller/appscan.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/handback.h"
#include "core/parallel.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/appimage.h"
#include "platform/apps.h"
#include "platform/flatpak.h"
#include "platform/procfs.h"
#include "platform/rawtext.h"
#include "uninstaller/bundleinfo.h"
#include "uninstaller/leftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace kv {
namespace {

// Guards appsDirValue, which the background scan reads and setSystemApplicationsDir may change
// from another thread.
QMutex appsDirMutex;
QString appsDirValue = QStringLiteral("/Applications");

// Gives no date for a missing file and also for a time the file system does not record, which Qt
// reports as an invalid date; the birth time is the usual case.
std::optional<QDateTime> fileDate(const QString& path, QFileDevice::FileTime which) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    const QDateTime date = info.fileTime(which);
    if (!date.isValid()) return std::nullopt;
    return date;
}
std::optional<QDateTime> modificationDate(const QString& path) {
    return fileDate(path, QFileDevice::FileModificationTime);
}

// The fallback stands in only for a key that is absent. A key that is present with an empty value
// gives the empty value.
QString infoString(const InfoStrings& info, const char* key, const QString& fallback = QString()) {
    const auto it = info.constFind(QString::fromLatin1(key));
    return it == info.constEnd() ? fallback : *it;
}

// Code-point order of the composed names (QString's own order compares UTF-16 units).
bool composedLess(const QString& a, const QString& b) {
    return platform::codePointLess(a.normalized(QString::NormalizationForm_C),
                                   b.normalized(QString::NormalizationForm_C));
}

// The "capitalized" form: the first letter of every word upper-case, the rest lower-case.
QString capitalized(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        // Digits belong to words, so a letter after a digit does not start a new one: "my-app2x"
        // becomes "My-App2x", and "3com" stays "3com".
        if (c.isLetterOrNumber()) {
            out += wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        } else {
            out += c;
            wordStart = true;
        }
    }
    return out;
}

// The search text of app, lowercased and composed: its name, entry name, identifier, version and
// vendor, then the ten texts (copyright, raw category, its words, category, get-info text and
// the five descriptive texts), its source and folder words, and its path.
QString searchBlob(const AppRec& app, const QString& entry, const QStringList& texts, const QString& source,
                   const QString& folder) {
    QStringList parts{app.name, entry, app.bid, app.version, app.vendor};
    parts << texts << source << folder << app.path;
    // Query words never contain a space, so with spaces in the separator no word can match across
    // the end of one part and the start of the next. Composing and then lowercasing must stay in
    // step with queryWords.
    return parts.join(QStringLiteral(" \n ")).normalized(QString::NormalizationForm_C).toLower();
}

// A raw category as words: without the app-category prefix, hyphens as spaces.
QString categoryWords(const QString& raw) {
    QString words = raw;
    // "public.app-category.social-networking" becomes "social networking", so that either word
    // finds the app.
    return words.remove(QStringLiteral("public.app-category.")).replace(QLatin1Char('-'), QLatin1Char(' '));
}

// Lets a search in Korean or English find apps by where they are installed; a folder under the
// home folder takes the second form.
QString folderWords(const QString& folder) {
    return folder.startsWith(QStringLiteral("/Applications")) ? QStringLiteral("응용 프로그램 applications")
                                                              : QStringLiteral("사용자 applications");
}

// The bundle's icon file (CFBundleIconFile, ".icns" added when it has no extension).
QString bundleIconPath(const QString& path, const InfoStrings& info) {
    QString file = infoString(info, "CFBundleIconFile");
    // The value comes from the app itself: a slash in it could lead out of the Resources folder,
    // so such a name is refused.
    if (file.isEmpty() || file.contains(QLatin1Char('/'))) return QString();
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".icns");
    const QString full = path + QStringLiteral("/Contents/Resources/") + file;
    return QFileInfo(full).isFile() ? full : QString();
}

// Reads one .app bundle into a record. It gives nothing when the bundle has no readable info or no
// identifier, belongs to the system, or is the one this program runs from. The identifier is
// needed early, because the traces below are found by it.
std::optional<AppRec> readApp(const QString& folder, const QString& entry, const QSet<QString>& running,
                              const QString& ownBundle) {
    const QString path = folder + QLatin1Char('/') + entry;
    const std::optional<InfoStrings> info = readBundleInfo(path);
    if (!info) return std::nullopt;
    AppRec app;
    app.bid = infoString(*info, "CFBundleIdentifier");
    if (app.bid.isEmpty()) return std::nullopt;
    // ownBundle is empty when this program does not run from a bundle; path never is, so the
    // comparison then excludes nothing.
    if (isSystemAppId(app.bid) || path == ownBundle) return std::nullopt;
    app.path = path;
    if (info->contains(QStringLiteral("CFBundleDisplayName")))
        app.name = infoString(*info, "CFBundleDisplayName");
    else if (info->contains(QStringLiteral("CFBundleName")))
        app.name = infoString(*info, "CFBundleName");
    else
        app.name = entry.left(entry.size() - 4);
    app.version = infoString(*info, "CFBundleShortVersionString");
    // No Spotlight here: the last use is unknown.
    app.fromStore = QFileInfo::exists(path + QStringLiteral("/Contents/_MASReceipt"));
    // The set holds paths cut out by bundleOfExecutable as folder + "/" + entry, the form path has
    // here, so a plain lookup is enough.
    app.running = running.contains(path);
    const QString copyright = infoString(*info, "NSHumanReadableCopyright");
    const QString rawCategory = infoString(*info, "LSApplicationCategoryType");
    const QString getInfo = infoString(*info, "CFBundleGetInfoString");
    app.vendor = vendorFromCopyright(copyright, app.bid);
    app.modified = modificationDate(path);
    const QString lib = home + QStringLiteral("/Library/");
    // The preferences file is also the first of the trace paths; its date is kept apart here from
    // the newest date of all traces.
    app.prefTouched =
        modificationDate(lib + QStringLiteral("Preferences/") + app.bid + QStringLiteral(".plist"));
    QList<QDateTime> kept;
    for (const QString& relative : tracePaths(app.bid))
        if (const std::optional<QDateTime> date = modificationDate(lib + relative)) kept.append(*date);
    // One surviving trace is enough to say the app was probably used. Without any, lastUseGroup
    // puts it in group 3 instead of 2.
    app.traces = !kept.isEmpty();
    app.traceDate = latestDate(kept);
    app.category = appCategoryName(rawCategory);
    app.added = fileDate(path, QFileDevice::FileBirthTime);
    app.iconPath = bundleIconPath(path, *info);
    // Built last, because searchBlob reads the name, identifier, version, vendor and path out of
    // app, and the category is passed from it; a field set after this point could not be searched
    // for.
    app.blob =
        searchBlob(app, entry,
                   {copyright, rawCategory, categoryWords(rawCategory), app.category, getInfo, QString(),
                    QString(), QString(), QString(), QString()}, // the five Spotlight texts: absent here
                   app.fromStore ? QStringLiteral("앱스토어 app store mac app store")
                                 : QStringLiteral("직접 설치 direct"),
                   folderWords(folder));
    return app;
}

// The newest modification date of path and of what lies below it, three levels deep and 4096
// entries at most, links not followed: an app's own data folder changes as the app is used.
void collectNewest(const QString& dir, int depth, int& budget, QDateTime& newest) {
    // Hidden entries count too, since app data often lies in dot folders. Leaving out links keeps
    // the walk inside the folder and free of loops.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                          QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // The budget is shared by reference over the whole recursion, so the limit holds for the
        // tree and not for each folder. Once it is spent, the callers stop at their next entry as
        // well, and newest keeps the best date seen so far.
        if (--budget < 0) return;
        const QDateTime date = entry.lastModified();
        if (date.isValid() && (!newest.isValid() || date > newest)) newest = date;
        // Started with depth 3, the walk reads levels 1, 2 and 3: the call for level 3 has depth 1
        // and goes no deeper.
        if (entry.isDir() && depth > 1) collectNewest(entry.filePath(), depth - 1, budget, newest);
    }
}

// A missing folder, a plain file or a link gives no date. The folder's own date is the starting
// value, so an empty data folder still counts as a trace.
std::optional<QDateTime> newestChange(const QString& path) {
    const QFileInfo top(path);
    if (!top.isDir() || top.isSymLink()) return std::nullopt;
    QDateTime newest = top.lastModified();
    int budget = 4096;
    collectNewest(path, 3, budget, newest);
    if (!newest.isValid()) return std::nullopt;
    return newest;
}

// The raw category and its display name from freedesktop categories.
void setCategory(AppRec& app, const QStringList& categories, QString& raw) {
    raw = categoryFromDesktop(categories);
    app.category = appCategoryName(raw);
}

// Reads one AppImage file into a record. Name, version, categories and icon come from the entry
// inside the image; the dates and the running state come from the file itself.
std::optional<AppRec> readAppImage(const QString& folder, const QString& entry,
                                   const QSet<QString>& running) {
    const QString path = folder + QLatin1Char('/') + entry;
    const QFileInfo file(path);
    // A link would list the same image a second time under another path, and a folder may carry
    // such a name too, so only regular files pass.
    if (!file.isFile() || file.isSymLink()) return std::nullopt;
    // This program, when it runs as an AppImage, is never listed.
    if (path == qEnvironmentVariable("APPIMAGE")) return std::nullopt;
    // The platform code gets its way of running programs as a function. This adapter hands each
    // call, with its time limit, to runStdout and translates the answer.
    const platform::ToolCall call = [](const QString& program, const QStringList& arguments, double timeout) {
        const RunResult result = runStdout(program, arguments, timeout);
        return platform::ToolAnswer{result.status, result.output};
    };
    // An image whose contents cannot be read is still listed: the empty entry leaves the version,
    // categories and icon blank, and the name falls back to the file name.
    const platform::AppImageEntry inside =
        platform::readAppImage(path, appImageIconFolder(), call).value_or(platform::AppImageEntry());
    AppRec app;
    app.kind = AppKind::appImage;
    app.path = path;
    app.name = inside.name.isEmpty() ? entry.left(entry.size() - 9) : inside.name; // without ".AppImage"
    app.bid = isSafeBundleId(inside.entryId) ? inside.entryId : QString();
    app.version = inside.version;
    app.running = running.contains(path);
    app.vendor = vendorFromCopyright(QString(), app.bid);
    QString rawCategory;
    setCategory(app, inside.categories, rawCategory);
    app.modified = modificationDate(path);
    app.added = fileDate(path, QFileDevice::FileBirthTime);
    // What integration tools wrote for it is its trace: they do so when it is first run.
    QList<QDateTime> kept;
    // Only the dates of the menu entries are used here. An image no tool has integrated has no
    // traces, even if it was started directly.
    for (const QString& menuEntry :
         platform::appImageMenuEntries(path, home + QStringLiteral("/.local/share")))
        if (const std::optional<QDateTime> date = modificationDate(menuEntry)) kept.append(*date);
    app.traces = !kept.isEmpty();
    app.traceDate = latestDate(kept);
    app.iconPath = inside.iconFile;
    app.blob = searchBlob(app, entry,
                          {QString(), inside.categories.join(QLatin1Char(' ')), categoryWords(rawCategory),
                           app.category, QString(), inside.comment, inside.genericName, QString(), QString(),
                           QString()},
                          QStringLiteral("appimage 직접 설치 direct"), folderWords(folder));
    return app;
}

// Turns one installed Flatpak into a record. The platform code has already read its metadata, so
// unlike the other two readers this one cannot reject an entry; scanApps filters before calling
// it.
AppRec flatpakRecord(const platform::FlatpakApp& flatpak, bool systemWide, const QSet<QString>& running) {
    AppRec app;
    app.kind = AppKind::flatpak;
    app.systemWide = systemWide;
    app.path = flatpak.deployment;
    app.name = flatpak.name;
    app.bid = flatpak.id;
    app.version = flatpak.version;
    // This works only while the deployment path is spelled as flatpakAppOfExecutable returns it,
    // for that is what the running set holds.
    app.running = running.contains(app.path);
    app.vendor = vendorFromCopyright(flatpak.developer, flatpak.id);
    QString rawCategory;
    setCategory(app, flatpak.categories, rawCategory);
    app.modified = flatpak.updated;
    app.added = flatpak.added;
    // The app's data folder is the only trace looked at. Its newest change approximates the last
    // use, while lastUsed itself stays unset.
    app.traceDate = newestChange(platform::flatpakDataFolder(home, flatpak.id));
    app.traces = app.traceDate.has_value();
    app.iconPath = flatpak.iconFile;
    app.blob = searchBlob(
        app, flatpak.id,
        {QString(), flatpak.categories.join(QLatin1Char(' ')), categoryWords(rawCategory), app.category,
         QString(), flatpak.summary, flatpak.genericName, flatpak.metainfoName, flatpak.developer, QString()},
        QStringLiteral("flatpak"),
        systemWide ? QStringLiteral("응용 프로그램 applications") : QStringLiteral("사용자 applications"));
    return app;
}

} // namespace

// Meant for an app without a last-use date: traces alone decides between "unknown" and "no
// record", the same split as groups 2 and 3 of lastUseGroup. shortForm only changes the length of
// the text.
QString AppRec::lastUsedExplanation(bool shortForm) const {
    if (traces)
        return shortForm
                   ? L(QStringLiteral("마지막 사용 알 수 없음"), QStringLiteral("Last used unknown"))
                   : L(QStringLiteral(
                           "마지막 사용일을 알 수 없습니다. 맥이 실행을 기록하지 않았지만 설정·임시 "
                           "파일이 남아 있어 쓴 적은 있어 보입니다."),
                       QStringLiteral("Last-used date unknown. macOS did not log launches, but leftover "
                                      "settings suggest it was used."));
    return shortForm ? L(QStringLiteral("사용 기록 없음"), QStringLiteral("No usage record"))
                     : L(QStringLiteral(
                             "사용 기록이 없습니다. 실행한 흔적(설정·임시 파일)도 전혀 없어 한 번도 켜지 "
                             "않은 앱으로 보입니다."),
                         QStringLiteral("No usage record and no leftover files; it looks like it was never "
                                        "launched."));
}

// Absent until something fills it, which tells "not scanned yet" from "scanned and found nothing".
// It is handed out by reference without a lock, so it must be used only from the thread on which
// AppScanner stores its result.
std::optional<QList<AppRec>>& cachedAppList() {
    static std::optional<QList<AppRec>> list;
    return list;
}

// Returns a copy made under the lock, so the caller's string stays as it is when the folder is
// changed later.
QString systemApplicationsDir() {
    QMutexLocker lock(&appsDirMutex);
    return appsDirValue;
}

bool isSystemAppId(const QString& bid) {
    // The closing dot matters: without it, an identifier such as "com.applesauce.editor" would be
    // taken for a system app.
    return bid.startsWith(QStringLiteral("com.apple."));
}

// A scan asks for the folder more than once, so a change during a scan can show up halfway
// through; set it before starting one.
void setSystemApplicationsDir(const QString& dir) {
    QMutexLocker lock(&appsDirMutex);
    appsDirValue = dir;
}

// The order is also the order of the scan, with the system folder's apps before those of the home
// folder.
QStringList applicationsFolders() {
    return {systemApplicationsDir(), home + QStringLiteral("/Applications")};
}

// Adds ~/.local/bin, which is searched for AppImages only: scanApps looks for bundles just in the
// folders applicationsFolders gives.
QStringList appImageFolders() {
    return applicationsFolders() << home + QStringLiteral("/.local/bin");
}

QString flatpakInstallation(bool systemWide) {
    return systemWide ? platform::systemFlatpakInstallation() : platform::userFlatpakInstallation(home);
}

// One temporary folder serves the whole run and is created on first use. QTemporaryDir deletes it
// when the static is destroyed at exit, so icon paths in the records must not be kept beyond this
// run. When the folder cannot be created the result is empty.
QString appImageIconFolder() {
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> dir;
    QMutexLocker lock(&mutex);
    if (!dir)
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kelvrin-icons-XXXXXX"));
    return dir->isValid() ? dir->path() : QString();
}

// Maps a running executable to the deployment folder of its Flatpak, or to an empty string when it
// belongs to none.
QString flatpakAppOfExecutable(const QString& exe) {
    // Inside its sandbox an app's files are /app; seen from here they lie in its installation.
    QStringList roots;
    for (const bool systemWide : {false, true})
        roots << flatpakInstallation(systemWide) + QStringLiteral("/app/");
    // A cheap prefix test comes first, so that the desktop entry lookup is not made for every
    // process on the system.
    const bool candidate =
        exe.startsWith(QStringLiteral("/app/")) ||
        std::any_of(roots.begin(), roots.end(), [&](const QString& r) { return exe.startsWith(r); });
    if (!candidate) return QString();
    const std::optional<platform::DesktopApp> app = platform::appForExecutable(exe);
    if (!app) return QString();
    // The folder found must be a direct child of an installation's app folder: root +
    // "org.sample.Viewer" passes, while root + "org.sample.Viewer/current" has a further slash and
    // does not.
    for (const QString& root : std::as_const(roots))
        if (app->folder.startsWith(root) && !app->folder.mid(root.size()).contains(QLatin1Char('/')))
            return app->folder;
    return QString();
}

// Cuts the bundle out of an executable's path. For "/Applications/Foo.app/Contents/MacOS/foo" the
// folder has 13 characters, the search starts at 14 and finds ".app/" at 17, and the first 21
// characters are "/Applications/Foo.app". A helper in a bundle nested inside another is credited
// to the outer one, because the first match wins.
QString bundleOfExecutable(const QString& exe) {
    for (const QString& folder : applicationsFolders()) {
        if (!exe.startsWith(folder + QLatin1Char('/'))) continue;
        const qsizetype end = exe.indexOf(QStringLiteral(".app/"), folder.size() + 1);
        if (end < 0) continue;
        const QString bundle = exe.left(end + 4);
        // The bundle must be an entry of the folder itself.
        if (bundle.indexOf(QLatin1Char('/'), folder.size() + 1) >= 0) continue;
        return bundle;
    }
    return QString();
}

// Collects the paths of running apps in the forms the three readers compare with: the bundle
// folder, the AppImage file and the Flatpak deployment. entry.comm is used as the full path of the
// executable; one process is tested against all three.
QSet<QString> runningAppPaths() {
    QSet<QString> paths;
    const QStringList imageFolders = appImageFolders();
    for (const platform::ProcEntry& entry : platform::listProcesses(false)) {
        const QString bundle = bundleOfExecutable(entry.comm);
        if (!bundle.isEmpty()) paths.insert(bundle);
        const QFileInfo exe(entry.comm);
        // The folder is compared whole, so an AppImage started from elsewhere, or from a
        // subfolder, is left out; the scan would not list it either.
        if (platform::isAppImageName(exe.fileName()) && imageFolders.contains(exe.path()))
            paths.insert(entry.comm);
        const QString flatpak = flatpakAppOfExecutable(entry.comm);
        if (!flatpak.isEmpty()) paths.insert(flatpak);
    }
    return paths;
}

// Relative to the Library folder in the home folder; the caller puts that in front. The identifier
// becomes part of each path, so an empty one would name the shared parent folders, which is why
// readApp refuses it first.
QStringList tracePaths(const QString& bid) {
    return {
        QStringLiteral("Preferences/") + bid + QStringLiteral(".plist"),
        QStringLiteral("Caches/") + bid,
        QStringLiteral("Application Support/") + bid,
        QStringLiteral("Containers/") + bid,
        QStringLiteral("Saved Application State/") + bid + QStringLiteral(".savedState"),
        QStringLiteral("HTTPStorages/") + bid,
        QStringLiteral("WebKit/") + bid,
        QStringLiteral("Logs/") + bid,
    };
}

// Runs the whole scan and blocks until du has sized every app, so it belongs off the main thread.
// The records come folder by folder, sorted by name within each, and the Flatpaks follow.
QList<AppRec> scanApps(const QSet<QString>& runningPaths) {
    // This program is never listed: on Linux it has no identifier, so the bundle that holds its
    // own executable (if any) stands for it.
    const QString ownBundle = bundleOfExecutable(QCoreApplication::applicationFilePath());
    QList<AppRec> apps;
    const QStringList bundleFolders = applicationsFolders();
    for (const QString& folder : appImageFolders()) {
        QStringList entries = QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        // The directory order is arbitrary. Sorting by composed code points gives the same order
        // on every run and in every language, and the later stable sorts keep it for equal apps.
        std::sort(entries.begin(), entries.end(), composedLess);
        const bool bundles = bundleFolders.contains(folder);
        for (const QString& entry : std::as_const(entries)) {
            // Stays empty for an entry that is neither kind or that its reader rejects, and
            // nothing is appended then. A .app entry in ~/.local/bin is not read as a bundle.
            std::optional<AppRec> app;
            if (bundles && entry.endsWith(QStringLiteral(".app"), Qt::CaseSensitive))
                app = readApp(folder, entry, runningPaths, ownBundle);
            else if (platform::isAppImageName(entry))
                app = readAppImage(folder, entry, runningPaths);
            if (app) apps.append(std::move(*app));
        }
    }
    // Inside a Flatpak sandbox, this program's own id is never listed.
    const QString ownFlatpak = qEnvironmentVariable("FLATPAK_ID");
    // The user's own installation comes first, then the system-wide one. An app present in both
    // gives two records, told apart by systemWide and the deployment path.
    for (const bool systemWide : {false, true})
        for (const platform::FlatpakApp& flatpak : platform::flatpakApps(flatpakInstallation(systemWide)))
            if (isSafeBundleId(flatpak.id) && flatpak.id != ownFlatpak && !isSystemAppId(flatpak.id))
                apps.append(flatpakRecord(flatpak, systemWide, runningPaths));
    // du is the slow part: one iteration per app, each writing only its own record.
    mapInParallel(apps, [](AppRec& app) { app.bytes = duSize(app.path); });
    return apps;
}

QString vendorFromCopyright(const QString& copyright, const QString& bid) {
    // The order counts. The rights phrase must go before "inc", which matches only at the end of
    // the text, and a year range must go before a single year, or "2019-2023" would leave its
    // hyphen behind.
    static const QList<QRegularExpression> patterns = [] {
        const QRegularExpression::PatternOptions unicode = QRegularExpression::UseUnicodePropertiesOption;
        const QRegularExpression::PatternOptions nocase = unicode | QRegularExpression::CaseInsensitiveOption;
        return QList<QRegularExpression>{
            QRegularExpression(QStringLiteral("copyright"), nocase),
            QRegularExpression(QStringLiteral("©"), unicode),
            QRegularExpression(QStringLiteral("\\(c\\)"), unicode),
            QRegularExpression(QStringLiteral("all rights reserved\\.?"), nocase),
            QRegularExpression(QStringLiteral("inc\\.?\\s*$"), nocase),
            QRegularExpression(QStringLiteral("[0-9]{4}\\s*[-–]\\s*[0-9]{4}"), unicode),
            QRegularExpression(QStringLiteral("[0-9]{4}"), unicode),
            QRegularExpression(QStringLiteral("저작권"), unicode),
            QRegularExpression(QStringLiteral("모든 권리 보유"), unicode),
        };
    }();
    static const QRegularExpression runs(QStringLiteral("[\\s,.]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString text = copyright;
    for (const QRegularExpression& pattern : patterns)
        text.replace(pattern, QStringLiteral(" "));
    // Each removal left a space. Commas and full stops are folded in with them, so "Sample, Ltd."
    // ends as "Sample Ltd".
    text.replace(runs, QStringLiteral(" "));
    text = text.trimmed();
    if (!text.isEmpty()) return text;
    // The second part of a reversed domain name usually names the maker: "org.sample-tools.viewer"
    // gives "Sample-Tools". An identifier with a single part says nothing about the vendor.
    const QStringList parts = bid.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return QString();
    return capitalized(parts.at(1));
}

// Accepts a key with or without the prefix, so the Mac's raw categories and what
// categoryFromDesktop returns go through the same table.
QString appCategoryName(const QString& raw) {
    // The English name is the key spaced out; it is translated into the other languages.
    static const QHash<QString, QPair<QString, QString>> names{
        {QStringLiteral("developer-tools"), {QStringLiteral("개발 도구"), QStringLiteral("developer tools")}},
        {QStringLiteral("productivity"), {QStringLiteral("생산성"), QStringLiteral("productivity")}},
        {QStringLiteral("utilities"), {QStringLiteral("유틸리티"), QStringLiteral("utilities")}},
        {QStringLiteral("social-networking"),
         {QStringLiteral("소셜 네트워크"), QStringLiteral("social networking")}},
        {QStringLiteral("games"), {QStringLiteral("게임"), QStringLiteral("games")}},
        {QStringLiteral("graphics-design"),
         {QStringLiteral("그래픽 디자인"), QStringLiteral("graphics design")}},
        {QStringLiteral("music"), {QStringLiteral("음악"), QStringLiteral("music")}},
        {QStringLiteral("video"), {QStringLiteral("동영상"), QStringLiteral("video")}},
        {QStringLiteral("business"), {QStringLiteral("비즈니스"), QStringLiteral("business")}},
        {QStringLiteral("education"), {QStringLiteral("교육"), QStringLiteral("education")}},
        {QStringLiteral("finance"), {QStringLiteral("금융"), QStringLiteral("finance")}},
        {QStringLiteral("photography"), {QStringLiteral("사진"), QStringLiteral("photography")}},
        {QStringLiteral("entertainment"), {QStringLiteral("엔터테인먼트"), QStringLiteral("entertainment")}},
        {QStringLiteral("news"), {QStringLiteral("뉴스"), QStringLiteral("news")}},
        {QStringLiteral("reference"), {QStringLiteral("참고 자료"), QStringLiteral("reference")}},
        {QStringLiteral("lifestyle"), {QStringLiteral("라이프스타일"), QStringLiteral("lifestyle")}},
        {QStringLiteral("healthcare-fitness"),
         {QStringLiteral("건강·운동"), QStringLiteral("healthcare fitness")}},
        {QStringLiteral("travel"), {QStringLiteral("여행"), QStringLiteral("travel")}},
        {QStringLiteral("sports"), {QStringLiteral("스포츠"), QStringLiteral("sports")}},
        {QStringLiteral("weather"), {QStringLiteral("날씨"), QStringLiteral("weather")}},
        {QStringLiteral("medical"), {QStringLiteral("의료"), QStringLiteral("medical")}},
        {QStringLiteral("books"), {QStringLiteral("도서"), QStringLiteral("books")}},
        {QStringLiteral("food-drink"), {QStringLiteral("음식"), QStringLiteral("food drink")}},
        {QStringLiteral("shopping"), {QStringLiteral("쇼핑"), QStringLiteral("shopping")}},
        {QStringLiteral("navigation"), {QStringLiteral("내비게이션"), QStringLiteral("navigation")}},
    };
    QString rest = raw;
    rest.remove(QStringLiteral("public.app-category."));
    // What still begins with "public." after the removal is a type from another family and not a
    // category to show.
    if (rest.isEmpty() || rest.startsWith(QStringLiteral("public."))) return QString();
    QString spaced = rest;
    spaced.replace(QLatin1Char('-'), QLatin1Char(' '));
    const auto it = names.constFind(rest);
    // A key the table lacks is shown as it stands with hyphens as spaces, untranslated, which is
    // better than no category.
    if (it == names.constEnd()) return spaced;
    // Korean comes straight from the table; for other languages the English name is the key handed
    // to translate.
    return currentLanguage() == QStringLiteral("ko") ? it->first : translate(it->second);
}

// Chooses one category from a desktop entry's list and returns it in the Mac's form, so both kinds
// of app share their names and search words.
QString categoryFromDesktop(const QStringList& categories) {
    // Freedesktop main and additional categories and the app category each comes nearest to.
    static const QHash<QString, QString> keys{
        {QStringLiteral("Development"), QStringLiteral("developer-tools")},
        {QStringLiteral("IDE"), QStringLiteral("developer-tools")},
        {QStringLiteral("Debugger"), QStringLiteral("developer-tools")},
        {QStringLiteral("RevisionControl"), QStringLiteral("developer-tools")},
        {QStringLiteral("WebDevelopment"), QStringLiteral("developer-tools")},
        {QStringLiteral("Office"), QStringLiteral("productivity")},
        {QStringLiteral("WordProcessor"), QStringLiteral("productivity")},
        {QStringLiteral("Spreadsheet"), QStringLiteral("productivity")},
        {QStringLiteral("Presentation"), QStringLiteral("productivity")},
        {QStringLiteral("Calendar"), QStringLiteral("productivity")},
        {QStringLiteral("Email"), QStringLiteral("productivity")},
        {QStringLiteral("Utility"), QStringLiteral("utilities")},
        {QStringLiteral("System"), QStringLiteral("utilities")},
        {QStringLiteral("Settings"), QStringLiteral("utilities")},
        {QStringLiteral("FileManager"), QStringLiteral("utilities")},
        {QStringLiteral("TerminalEmulator"), QStringLiteral("utilities")},
        {QStringLiteral("Archiving"), QStringLiteral("utilities")},
        {QStringLiteral("Game"), QStringLiteral("games")},
        {QStringLiteral("Emulator"), QStringLiteral("games")},
        {QStringLiteral("Graphics"), QStringLiteral("graphics-design")},
        {QStringLiteral("Photography"), QStringLiteral("photography")},
        {QStringLiteral("Audio"), QStringLiteral("music")},
        {QStringLiteral("Music"), QStringLiteral("music")},
        {QStringLiteral("Video"), QStringLiteral("video")},
        {QStringLiteral("Education"), QStringLiteral("education")},
        {QStringLiteral("Science"), QStringLiteral("education")},
        {QStringLiteral("Finance"), QStringLiteral("finance")},
        {QStringLiteral("News"), QStringLiteral("news")},
        {QStringLiteral("Chat"), QStringLiteral("social-networking")},
        {QStringLiteral("InstantMessaging"), QStringLiteral("social-networking")},
        {QStringLiteral("Maps"), QStringLiteral("navigation")},
        {QStringLiteral("Dictionary"), QStringLiteral("reference")},
        {QStringLiteral("Amusement"), QStringLiteral("entertainment")},
        {QStringLiteral("Sports"), QStringLiteral("sports")},
        {QStringLiteral("Medical"), QStringLiteral("medical")},
    };
    const QString prefix = QStringLiteral("public.app-category.");
    // The entry's own order decides, not the table's: "Office;Finance" gives productivity and
    // "Finance;Office" gives finance. "AudioVideo;Audio" gives music, because AudioVideo is not in
    // the table and is looked at only afterwards.
    for (const QString& category : categories)
        if (const auto it = keys.constFind(category); it != keys.constEnd()) return prefix + *it;
    // AudioVideo stands beside Audio or Video, which say more.
    if (categories.contains(QStringLiteral("AudioVideo"))) return prefix + QStringLiteral("video");
    // The last resort is the first name that is not a private X- extension, returned without the
    // prefix. "Network", for example, passes through appCategoryName unchanged and is shown as it
    // is.
    for (const QString& category : categories)
        if (!category.startsWith(QStringLiteral("X-"))) return category;
    return QString();
}

QString lastUsedLabel(const std::optional<QDateTime>& date) {
    if (!date) return L(QStringLiteral("사용 기록 없음"), QStringLiteral("No usage record"));
    const double seconds = Clock::now() - static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0;
    // Whole spans of 24 hours, not calendar days: use 23 hours ago still reads as today, even if
    // that was yesterday evening. A date in the future also ends up there.
    const qint64 days = static_cast<qint64>(seconds / 86400.0); // truncated toward zero
    if (days <= 0) return L(QStringLiteral("오늘 사용"), QStringLiteral("Used today"));
    if (days < 30)
        return L(QString::number(days) + QStringLiteral("일 전 사용"),
                 localizedFormat(QStringLiteral("Used %@d ago"), QString::number(days)));
    // Months are 30 days, rounded down: 59 days read as 1 month, and 364 days as 12 months.
    if (days < 365)
        return L(QString::number(days / 30) + QStringLiteral("개월 전 사용"),
                 localizedFormat(QStringLiteral("Used %@mo ago"), QString::number(days / 30)));
    return L(QStringLiteral("1년 넘게 안 씀"), QStringLiteral("Unused for 1y+"));
}

// Converts to local time before formatting, so a date held in UTC shows the user's day. An absent
// or invalid date becomes a dash.
QString formatDateText(const std::optional<QDateTime>& date, bool withTime) {
    if (!date || !date->isValid()) return QStringLiteral("-");
    return date->toLocalTime().toString(withTime ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                 : QStringLiteral("yyyy-MM-dd"));
}

// The empty check must come first, because first() on an empty list is not allowed. Readers pass
// only the dates they could read, so no result means no trace was found.
std::optional<QDateTime> latestDate(const QList<QDateTime>& dates) {
    if (dates.isEmpty()) return std::nullopt;
    QDateTime latest = dates.first();
    for (const QDateTime& date : dates)
        if (date > latest) latest = date;
    return latest;
}

// Created on the first call with the application object as its parent, so that object must exist
// by then.
AppScanner* AppScanner::instance() {
    static AppScanner* scanner = new AppScanner(QCoreApplication::instance());
    return scanner;
}

// A call during a running scan does nothing; its caller gets the result of that scan through
// finished. The flag has no lock, so calls must come from the thread that also runs the completion
// step below.
void AppScanner::start() {
    if (scanning_) return;
    scanning_ = true;
    // The running set is read at the scan's start, off the main thread: a walk of /proc.
    runInBackground(
        this, [] { return scanApps(runningAppPaths()); },
        [this](const QList<AppRec>& apps) {
            // The order matters: the cache and the flag are updated before the signal, so a slot
            // that reads cachedAppList sees the new list, and one that calls start again is not
            // turned away.
            cachedAppList() = apps;
            scanning_ = false;
            emit finished(apps);
        });
}

} // namespace kv
