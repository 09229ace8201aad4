// Storage::scan: the fifteen categories, the parallel sizing and the final pass.
#include "storage/storage.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/groups.h"
#include "core/parallel.h"
#include "core/runner.h"
#include "platform/procfs.h"
#include "platform/userdirs.h"
#include "storage/plistfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace kv::Storage {

namespace {

// Gathers cleanup candidates from the home folder into one list, each with a size, a note and a
// default choice. scan() passes one shared Scan through the category functions, which append items
// and leave most sizes at zero. sizeItems() then measures those in parallel, and finalPass() drops
// protected, repeated and small items and may withdraw a default choice but never grants one. Two
// orders matter: the unavailable simulators must be found before the old ones are listed, and
// sizing must precede the final pass, which filters by size. The sorted result is also stored
// under a mutex for lastScan().
const QString catBuildCache = QStringLiteral("엑스코드 빌드 캐시");
const QString catArchives = QStringLiteral("엑스코드 보관(Archives)");
const QString catDeviceSupport = QStringLiteral("기기 지원 파일");
const QString catSimulators = QStringLiteral("시뮬레이터");
const QString catRuntimes = QStringLiteral("시뮬레이터 런타임");
const QString catGradle = QStringLiteral("그레이들 캐시");
const QString catAvd = QStringLiteral("안드로이드 가상기기");
const QString catBrowser = QStringLiteral("브라우저 캐시");
const QString catAppCache = QStringLiteral("앱 캐시");
const QString catUserData = QStringLiteral("엑스코드 사용자 자료");
const QString catInstallers = QStringLiteral("옛 설치 파일");
const QString catNodeModules = QStringLiteral("node_modules");
const QString catDownloads = QStringLiteral("내려받기 폴더");
const QString catModels = QStringLiteral("AI 모델");

// Compared only in finalPass(), once sizes are known; an item of exactly this size stays.
constexpr double minimumBytes = 52428800; // 50 MiB
constexpr double secondsPerDay = 86400;

// What every category of one scan shares.
struct Scan {
    // Read once at the start, so all ages in a scan are measured from the same moment.
    double now = 0;
    // Searched as plain text for a path, so a hit in any command line counts as use.
    QString psText;
    QString devicesDir;
    QStringList developerFolders; // ~/Developer and the Linux project folders that exist
    // Device ids filled by unavailableSimulators(), then read by oldSimulators() to skip them and
    // by sizeItems() to add up their sizes.
    QSet<QString> unavailable;
    // How many of the newest builds of one kind oldInstallers() leaves alone.
    qint64 keep = 2;
    QList<StorageItem> items;
    std::optional<QStringList> executables; // read on first need

    // Fractional days: a time 129600 seconds back gives 1.5. A time in the future gives a negative
    // age, which every threshold here treats as recent.
    double age(double lastUsed) const { return (now - lastUsed) / secondsPerDay; }
    // The process list is fetched at most once per scan, and not at all when no browser cache
    // folder exists.
    const QStringList& runningExes() {
        if (!executables) executables = runningExecutables();
        return *executables;
    }
    // Zero bytes means "not measured yet": sizeItems() fills it in if the item has a path. Callers
    // that already know the size pass it and spare a du run.
    void add(const QString& category, const QString& title, const QString& path, double lastUsed,
             bool rebuildable, bool include, const QString& note, double bytes = 0) {
        // The values follow the field order of StorageItem. The kind and runtime id are not among
        // them, so callers that need those set them on items.last() right after this call.
        items.append(StorageItem{category, title, path, bytes, lastUsed, rebuildable, include, note});
    }
};

// Cuts the fraction instead of rounding: 3.9 days is shown as 3.
QString wholeDays(double age) {
    return QString::number(static_cast<qint64>(age));
}

// Takes the latest time among the folder itself and the given subpaths, skipping those that cannot
// be read. It does not recurse, so a change deeper down goes unnoticed unless a subpath points at
// it. Empty only when no time at all could be read.
std::optional<double> newestTime(const QString& dir, const QStringList& subpaths) {
    std::optional<double> newest = modificationTime(dir);
    for (const QString& sub : subpaths) {
        const std::optional<double> t = modificationTime(dir + QLatin1Char('/') + sub);
        if (t && (!newest || *t > *newest)) newest = t;
    }
    return newest;
}

// When no time can be read the item counts as just used: an unknown age never makes an item
// look decades old and chosen by default.
double usedAt(const QString& dir, const QStringList& subpaths, double now) {
    return newestTime(dir, subpaths).value_or(now);
}

// Follows links, so a link whose target is gone counts as missing.
bool existsAt(const QString& path) {
    return QFileInfo::exists(path);
}

// Whether a file name read from the disk survives the trip to text and back. One that does not
// (bytes that are not UTF-8) would be named by a text that leads to another file, or to none:
// such entries are never listed.
bool isNameable(const char* name) {
    // Plain ASCII names need no conversion check, so the common case costs no allocation.
    const char* c = name;
    while (*c && static_cast<unsigned char>(*c) < 0x80)
        ++c;
    if (!*c) return true;
    const QByteArray bytes(name);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// ---- device.plist

struct DeviceInfo {
    bool booted = false;
    std::optional<QString> name;
    std::optional<double> lastBootedAt;
};

// Returns nothing when the file cannot be read as a plist. A key that is missing or has an
// unexpected type leaves its field at the default, so a partly filled file still gives a usable
// result.
std::optional<DeviceInfo> readDevicePlist(const QString& path) {
    // A device's metadata is a few kilobytes; anything huge is not one.
    const QString state = QStringLiteral("state");
    const QString name = QStringLiteral("name");
    const QString lastBootedAt = QStringLiteral("lastBootedAt");
    const std::optional<PlistValues> values =
        readPlistFile(path, 16 * 1024 * 1024, {state, name, lastBootedAt});
    if (!values) return std::nullopt;
    DeviceInfo info;
    // The kind is checked before the number is used; only a numeric state of 3 counts as booted.
    if (const auto v = values->constFind(state);
        v != values->constEnd() && v->kind == PlistValue::Kind::number)
        info.booted = v->number == 3;
    if (const auto v = values->constFind(name);
        v != values->constEnd() && v->kind == PlistValue::Kind::string)
        info.name = v->text;
    if (const auto v = values->constFind(lastBootedAt);
        v != values->constEnd() && v->kind == PlistValue::Kind::date)
        info.lastBootedAt = v->number;
    return info;
}

// ---- Categories 1 to 8: developer tools.

void xcodeBuildCaches(Scan& s) {
    // A folder's own time changes only when its direct entries do, so a build that writes deeper
    // inside would look old without these extra places.
    static const QStringList markers = {QStringLiteral("info.plist"), QStringLiteral("Build"),
                                        QStringLiteral("Build/Products"), QStringLiteral("Logs"),
                                        QStringLiteral("Index.noindex")};
    for (const QString& entry : listChildren(home + QStringLiteral("/Library/Developer/Xcode/DerivedData"))) {
        // The module cache is not the build folder of a single project, so it gets no entry here.
        if (entry.endsWith(QLatin1String("ModuleCache.noindex"))) continue;
        const double lastUsed = usedAt(entry, markers, s.now);
        const QString name = lastPathComponent(entry);
        // The title keeps what stands before the first dash: "MyApp-abcdef" is shown as "MyApp",
        // and a name without a dash is shown whole.
        const qsizetype dash = name.indexOf(QLatin1Char('-'));
        const QString title = QStringLiteral("빌드 캐시 ") + (dash < 0 ? name : name.left(dash));
        const double age = s.age(lastUsed);
        // Strictly more than three days: a folder aged 3.0 stays unchosen, one aged 3.1 is chosen.
        bool include = age > 3;
        QString note;
        // Use by a running process outranks age: even a folder untouched for weeks is left
        // unchosen while a command line mentions its path.
        if (s.psText.contains(entry)) {
            include = false;
            note = QStringLiteral("돌고 있는 빌드가 씀");
        } else if (age <= 1) {
            note = QStringLiteral("24시간 안에 씀");
        } else if (age <= 3) {
            note = QStringLiteral("1~3일 전 사용 — 기본 제외");
        } else {
            note = wholeDays(age) + QStringLiteral("일 안 씀");
        }
        s.add(catBuildCache, title, entry, lastUsed, true, include, note);
    }
}

// Archives lie two levels down, in one folder per date. They cannot be rebuilt, so they are marked
// that way and never chosen by default.
void xcodeArchives(Scan& s) {
    for (const QString& dateDir : listChildren(home + QStringLiteral("/Library/Developer/Xcode/Archives"))) {
        for (const QString& entry : listChildren(dateDir)) {
            if (!entry.endsWith(QLatin1String(".xcarchive"))) continue;
            s.add(catArchives, QStringLiteral("보관 ") + lastPathComponent(entry), entry,
                  modificationTime(entry).value_or(s.now), false, false,
                  QStringLiteral("배포용 기록 — 목록만"));
        }
    }
}

// Looks at the entry's own time only. Above 30 days the entry is chosen by default; at exactly 30
// it is not.
void deviceSupport(Scan& s) {
    static const QStringList roots = {QStringLiteral("iOS DeviceSupport"),
                                      QStringLiteral("watchOS DeviceSupport"),
                                      QStringLiteral("tvOS DeviceSupport")};
    for (const QString& root : roots) {
        for (const QString& entry : listChildren(home + QStringLiteral("/Library/Developer/Xcode/") + root)) {
            const double lastUsed = modificationTime(entry).value_or(s.now);
            const bool old = s.age(lastUsed) > 30;
            s.add(catDeviceSupport, root + QLatin1Char(' ') + lastPathComponent(entry), entry, lastUsed, true,
                  old, old ? QStringLiteral("30일 넘게 안 씀") : QStringLiteral("30일 안에 씀 — 기본 제외"));
        }
    }
}

// Picks device ids out of simctl's text and adds one summary item for all of them. The set removes
// repeated ids, so the count in the title is of distinct devices. Output without any id adds
// nothing.
void unavailableSimulators(Scan& s) {
    // Matches upper-case ids grouped 8-4-4-4-12, wherever they stand in the line; at most one is
    // taken from each line.
    const QRegularExpression deviceId(QStringLiteral("[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}"));
    const RunResult r = xcrun({QStringLiteral("simctl"), QStringLiteral("list"), QStringLiteral("devices"),
                               QStringLiteral("unavailable")},
                              30);
    for (const QString& line : r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = deviceId.match(line);
        if (m.hasMatch()) s.unavailable.insert(m.captured(0));
    }
    if (s.unavailable.isEmpty()) return;
    // The item has no path, because it stands for several device folders. That keeps it out of the
    // path-based sizing and of the checks for protected and repeated paths.
    s.add(catSimulators,
          QStringLiteral("쓸 수 없게 된 시뮬레이터 ") + QString::number(s.unavailable.size()) +
              QStringLiteral("개"),
          QString(), s.now, true, false,
          QStringLiteral("「시뮬레이터 끄기·정리」에서 지움 (xcrun simctl delete unavailable)"));
    // sizeItems() recognises the summary item by this kind; without it the size would stay zero
    // and finalPass() would drop the item.
    s.items.last().kind = StorageKind::unavailableSimulators;
}

// Lists devices not started for at least 30 days. They are never chosen by default; the note gives
// the command that removes each one.
void oldSimulators(Scan& s) {
    QList<StorageItem> found;
    for (const QString& entry : listChildren(s.devicesDir)) {
        const QString id = lastPathComponent(entry);
        // These are already part of the summary item and would otherwise be counted twice.
        if (s.unavailable.contains(id)) continue;
        const std::optional<DeviceInfo> info = readDevicePlist(entry + QStringLiteral("/device.plist"));
        // Without readable metadata nothing shows whether the device is running, so it is left out
        // just like a booted one.
        if (!info || info->booted) continue;
        // A device with no recorded start falls back to its folder's time, and then to now, which
        // keeps it off the list.
        const double lastUsed =
            info->lastBootedAt ? *info->lastBootedAt : modificationTime(entry).value_or(s.now);
        const double age = s.age(lastUsed);
        if (age < 30) continue;
        const QString name = info->name.value_or(id);
        found.append(StorageItem{catSimulators, QStringLiteral("오래 안 쓴 시뮬레이터 ") + name, entry, 0,
                                 lastUsed, true, false,
                                 wholeDays(age) + QStringLiteral("일 안 켬 — 목록만 (xcrun simctl delete ") +
                                     id + QLatin1Char(')')});
    }
    s.items.append(found);
}

// Reads the installed runtimes from simctl's JSON, an object keyed by runtime id. Output that does
// not parse adds nothing, and a malformed entry is skipped without losing the others.
void simulatorRuntimes(Scan& s) {
    const RunResult r = xcrun(
        {QStringLiteral("simctl"), QStringLiteral("runtime"), QStringLiteral("list"), QStringLiteral("-j")},
        30);
    // Anything printed ahead of the JSON is cut off, since the parser would reject it.
    const qsizetype brace = r.output.indexOf(QLatin1Char('{'));
    if (brace < 0) return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.output.mid(brace).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject runtimes = doc.object();
    for (auto it = runtimes.begin(); it != runtimes.end(); ++it) {
        if (!it.value().isObject()) continue;
        const QJsonObject runtime = it.value().toObject();
        const QJsonValue size = runtime.value(QLatin1String("sizeBytes"));
        // These items carry no path, so the size can come only from here; an entry without a
        // positive one would fall below the minimum anyway.
        if (!size.isDouble() || !(size.toDouble() > 0)) continue;
        const QJsonValue versionValue = runtime.value(QLatin1String("version"));
        const QString version = versionValue.isString() ? versionValue.toString() : QStringLiteral("?");
        const QJsonValue platformValue = runtime.value(QLatin1String("platformIdentifier"));
        // Keeps the last dotted part: "com.example.platform.phone" becomes "phone". Splitting an
        // empty string still yields one empty part, so last() is valid.
        const QString platform =
            platformValue.isString() ? platformValue.toString().split(QLatin1Char('.')).last() : QString();
        const QString id = it.key();
        // The note shows just the first eight characters of the id, so the full id is stored on
        // the item below.
        s.add(catRuntimes, QStringLiteral("런타임 ") + platform + QLatin1Char(' ') + version, QString(),
              s.now, true, false,
              QStringLiteral("옛 판이면 목록만 (xcrun simctl runtime delete ") + id.left(8) +
                  QStringLiteral("…)"),
              size.toDouble());
        s.items.last().kind = StorageKind::simulatorRuntime;
        s.items.last().runtimeId = id;
    }
}

// Only the build caches and transforms, which Gradle makes again locally, can be chosen, and only
// after 14 days. Libraries and Gradle distributions would have to be downloaded again, so they are
// listed unchosen.
void gradleCaches(Scan& s) {
    const QStringList caches = listChildren(home + QStringLiteral("/.gradle/caches"));
    for (const QString& entry : caches) {
        const QString name = lastPathComponent(entry);
        if (!name.startsWith(QLatin1String("build-cache")) && !name.startsWith(QLatin1String("transforms")))
            continue;
        const double lastUsed = usedAt(entry, {}, s.now);
        s.add(catGradle, QStringLiteral("그레이들 ") + name, entry, lastUsed, true, s.age(lastUsed) > 14,
              QStringLiteral("다음 빌드 때 다시 만듦"));
    }
    for (const QString& entry : caches) {
        const QString name = lastPathComponent(entry);
        if (!name.startsWith(QLatin1String("modules-"))) continue;
        s.add(catGradle, QStringLiteral("그레이들 내려받은 라이브러리 ") + name, entry,
              usedAt(entry, {}, s.now), true, false, QStringLiteral("다시 내려받아야 해서 기본 제외"));
    }
    for (const QString& entry : listChildren(home + QStringLiteral("/.gradle/wrapper/dists"))) {
        s.add(catGradle, QStringLiteral("그레이들 본체 ") + lastPathComponent(entry), entry,
              usedAt(entry, {}, s.now), true, false, QStringLiteral("목록만"));
    }
}

// A virtual device holds its user's data, so it is marked as not rebuildable and never chosen.
void androidDevices(Scan& s) {
    for (const QString& entry : listChildren(home + QStringLiteral("/.android/avd"))) {
        if (!entry.endsWith(QLatin1String(".avd"))) continue;
        QString name = lastPathComponent(entry);
        name.remove(QStringLiteral(".avd"));
        s.add(catAvd, QStringLiteral("에뮬레이터 기기 ") + name, entry, usedAt(entry, {}, s.now), false,
              false, QStringLiteral("기기 안 자료가 있어 목록만"));
    }
}

// ---- Categories 9 to 15: caches and files.

// The first folder of each cache folder of the table: the Mac's under ~/Library/Caches, or
// Linux's under the cache folder.
QSet<QString> browserRoots(QString BrowserCache::*folder) {
    // The argument is a pointer to member that selects which column of the table to read. A folder
    // "A/B/C" contributes "A", an empty one contributes nothing, and the set merges browsers that
    // share a first folder.
    QSet<QString> roots;
    for (const BrowserCache& row : browserCacheTable()) {
        const QStringList parts = (row.*folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!parts.isEmpty()) roots.insert(parts.first());
    }
    return roots;
}

// Tries both the Mac and the Linux folder of each table row on every platform; the ones that do
// not exist drop out. A cache is chosen by default only while its browser is closed.
void browserCaches(Scan& s) {
    const QString linuxCaches = platform::cacheFolder(home);
    for (const BrowserCache& row : browserCacheTable()) {
        // Worked out at most once per browser, so both of its folders get the same answer.
        std::optional<bool> closedNow;
        // An empty table field must become an empty path: joined as it is, it would name the whole
        // caches folder.
        for (const QString& path :
             {row.cacheFolder.isEmpty() ? QString()
                                        : home + QStringLiteral("/Library/Caches/") + row.cacheFolder,
              row.linuxCacheFolder.isEmpty() ? QString()
                                             : linuxCaches + QLatin1Char('/') + row.linuxCacheFolder}) {
            if (path.isEmpty() || !existsAt(path)) continue;
            if (!closedNow) closedNow = !isBrowserRunning(row, s.runningExes());
            const bool closed = *closedNow;
            s.add(catBrowser, QStringLiteral("브라우저 캐시 ") + row.title, path, usedAt(path, {}, s.now),
                  true, closed,
                  closed ? QStringLiteral("브라우저가 다시 만듦 — 꺼져 있어 기본 비움")
                         : QStringLiteral("브라우저가 켜져 있어 기본 제외"));
        }
    }
}

// Lists each visible entry of one cache folder except the skipped names. Only caches that
// isDevCacheName() accepts can be chosen by default; any other app's cache is listed for
// information.
void appCachesIn(Scan& s, const QString& folder, const QSet<QString>& skipped) {
    for (const QString& entry : listChildren(folder)) {
        const QString name = lastPathComponent(entry);
        if (skipped.contains(name)) continue;
        const bool dev = isDevCacheName(name);
        // Holds back Xcode's own cache while a command line contains its application path; other
        // developer caches are unaffected.
        const bool xcodeBusy =
            name == QLatin1String("com.apple.dt.Xcode") && s.psText.contains(QLatin1String("/Xcode.app/"));
        QString note;
        if (!dev)
            note = QStringLiteral("앱 캐시 — 목록만(그 앱을 끈 뒤 직접)");
        else if (xcodeBusy)
            note = QStringLiteral("엑스코드가 켜져 있어 기본 제외");
        else
            note = QStringLiteral("지워도 다시 생김");
        s.add(catAppCache, QStringLiteral("캐시 ") + name, entry, usedAt(entry, {}, s.now), true,
              dev && !xcodeBusy, note);
    }
}

void appCaches(Scan& s) {
    // The browsers' folders are their own category; Google's holds more than Chrome's cache.
    static const QSet<QString> macSkipped = [] {
        QSet<QString> roots = browserRoots(&BrowserCache::cacheFolder);
        roots.remove(QStringLiteral("Google"));
        return roots;
    }();
    // The model folders kept in the cache folder are the AI models' category, never a cache.
    static const QSet<QString> linuxSkipped = [] {
        QSet<QString> roots = browserRoots(&BrowserCache::linuxCacheFolder);
        const QString cache = QStringLiteral("/.cache/");
        for (const ModelFolder& row : modelFolderTable()) {
            // Reduces a model folder to its first part below the cache folder: "/.cache/a/b" adds
            // "a" to the skipped names.
            if (row.folder.startsWith(cache))
                roots.insert(row.folder.mid(cache.size()).section(QLatin1Char('/'), 0, 0));
        }
        return roots;
    }();
    // Both places are tried on every platform, since listChildren() returns an empty list for a
    // folder that is absent.
    appCachesIn(s, home + QStringLiteral("/Library/Caches"), macSkipped);
    appCachesIn(s, platform::cacheFolder(home), linuxSkipped);
}

void xcodeUserData(Scan& s) {
    for (const QString& entry : listChildren(home + QStringLiteral("/Library/Developer/Xcode/UserData"))) {
        const QString name = lastPathComponent(entry);
        // One flag decides both whether the entry is rebuildable and whether it is chosen:
        // everything else in this folder may hold the user's own settings.
        const bool preview = name == QLatin1String("Previews") || name == QLatin1String("IB Support") ||
                             name == QLatin1String("IB%20Support");
        s.add(catUserData, QStringLiteral("엑스코드 ") + name, entry, usedAt(entry, {}, s.now), preview,
              preview,
              preview ? QStringLiteral("미리 보기·화면 편집기 캐시 — 엑스코드가 다시 만듦")
                      : QStringLiteral("내 설정이 섞여 있어 목록만"));
    }
}

// The recursive walk of a developer folder for installer builds.
class InstallerWalk {
public:
    // devDir must not end in a slash: consider() cuts its length plus one from each path to get
    // the part below it.
    InstallerWalk(const QString& devDir, double now) : devDir_(devDir), now_(now) {}

    // Starts at depth 1. The candidates pile up in a member that is never cleared, so use a fresh
    // object for each walk, as oldInstallers() does.
    QList<FileCand> run() {
        walk(QFile::encodeName(devDir_), 1, true);
        return candidates_;
    }

private:
    // Compares what follows the last dot, ignoring case: "App.IPA" matches "ipa". The extensions
    // are passed without a dot.
    static bool hasExtension(const char* name, std::initializer_list<const char*> exts) {
        const char* dot = std::strrchr(name, '.');
        if (!dot) return false;
        for (const char* ext : exts) {
            if (::strcasecmp(dot + 1, ext) == 0) return true;
        }
        return false;
    }
    // Folders never worth descending into: dependencies, version control, build intermediates.
    static bool isSkippedFolder(const char* name) {
        // Compared exactly, including case.
        static const char* const names[] = {"node_modules", ".git",   "Pods",          ".gradle",
                                            "DerivedData",  ".build", "intermediates", "_ops"};
        for (const char* n : names) {
            if (std::strcmp(name, n) == 0) return true;
        }
        return false;
    }
    // Bundle folders, which the Mac shows as single files.
    static bool isPackage(const char* name) {
        // "pkg" is both a package folder and an installer file: walk() does not enter a folder
        // with that ending, but hands a file with it to consider().
        return hasExtension(name, {"app", "appex", "bundle", "framework", "kext", "plugin", "xcarchive",
                                   "xcodeproj", "xcworkspace", "playground", "dSYM", "pkg", "mpkg"});
    }

    // nameable: every name on the way to dir survives the trip to text.
    void walk(const QByteArray& dir, int depth, bool nameable) {
        // A folder that cannot be opened is passed over, and the walk goes on with its siblings.
        DIR* d = ::opendir(dir.constData());
        if (!d) return;
        while (const dirent* e = ::readdir(d)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            // Paths stay raw bytes during the walk, so folders whose names are not valid text can
            // still be opened.
            const QByteArray path = dir + '/' + name;
            // A symbolic link is not reported as a directory, so links are never followed and
            // cannot lead the walk into a loop or out of the tree.
            bool isDir = e->d_type == DT_DIR;
            // Some file systems do not report the entry type; lstat() then settles it, again
            // without following links.
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir) {
                // The starting folder has depth 1 and a folder at depth 7 is not descended from,
                // so files are found at most six folders below the start. The limit also bounds
                // the open directory handles, since each level keeps its own open.
                if (!isSkippedFolder(name) && depth < 7 && !isPackage(name))
                    walk(path, depth + 1, nameable && isNameable(name));
                continue;
            }
            if (hasExtension(name, {"dmg", "aab", "apk", "ipa", "pkg"}))
                consider(path, nameable && isNameable(name));
        }
        ::closedir(d);
    }

    // Records a file only if it lies in a build output folder and is not a protected target.
    void consider(const QByteArray& nativePath, bool nameable) {
        const QString path = QFile::decodeName(nativePath);
        if (!isInsideBuildOutputDir(path) || isProtectedTarget(path, home)) return;
        // If the file cannot be examined, it counts as modified now, so it ranks as recent rather
        // than as an old build.
        double mtime = now_;
        double bytes = 0;
        struct stat st;
        if (::lstat(nativePath.constData(), &st) == 0) {
            mtime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
            bytes = static_cast<double>(st.st_size);
        }
        // The project is the first part below the developer folder: "shop/build/out.apk" belongs
        // to "shop". As part of the key it keeps same-named builds of different projects from
        // being weighed against each other.
        const QStringList rel = path.mid(devDir_.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString project = rel.isEmpty() ? QString() : rel.first();
        // A build whose name is not text still counts among the newest of its kind, so an older
        // one is not kept in its place; it is never listed, since no text names it.
        candidates_.append(FileCand{nameable ? path : QString(),
                                    duplicateKey(project, lastPathComponent(path)), mtime, bytes});
    }

    QString devDir_;
    double now_;
    QList<FileCand> candidates_;
};

// Each developer folder is judged separately, so the number to keep applies within one folder and
// not across all of them.
void oldInstallers(Scan& s) {
    for (const QString& devDir : s.developerFolders) {
        const QList<FileCand> cands = InstallerWalk(devDir, s.now).run();
        for (const FileCand& c : olderVersionCandidates(cands, s.keep, s.now)) {
            // An unnameable build has done its work in the comparison above and cannot be shown.
            if (c.path.isEmpty()) continue;
            // Files in a delivery folder are listed but never chosen and marked as not
            // rebuildable, because the exact signed file cannot be made again.
            const bool delivered = c.path.contains(QLatin1String("/_upload/")) ||
                                   c.path.contains(QStringLiteral("/업로드/")) ||
                                   c.path.contains(QLatin1String("/_deliver/"));
            if (delivered) {
                s.add(catInstallers, lastPathComponent(c.path), c.path, c.mtime, false, false,
                      QStringLiteral("올린 서명 파일 — 되살릴 수 없어 목록만(기본 비움 아님)"), c.bytes);
            } else {
                s.add(catInstallers, lastPathComponent(c.path), c.path, c.mtime, true, true,
                      QStringLiteral("같은 앱 최근 ") + QString::number(s.keep) + QStringLiteral("개만 남김"),
                      c.bytes);
            }
        }
    }
}

// Looks for node_modules in the direct subfolders of each developer folder and one level below
// those, not deeper. Age is judged from the project's files rather than from node_modules itself.
void nodeModules(Scan& s) {
    static const QStringList markers = {QStringLiteral("package.json"), QStringLiteral("package-lock.json"),
                                        QStringLiteral(".git/index"), QStringLiteral(".git/HEAD")};
    const QString nm = QStringLiteral("/node_modules");
    QStringList candidates;
    for (const QString& devDir : s.developerFolders) {
        for (const QString& p : listChildren(devDir)) {
            if (existsAt(p + nm)) candidates.append(p + nm);
            for (const QString& q : listChildren(p)) {
                // The node_modules folder found one level up also appears among the children of p;
                // this keeps the search from looking inside it.
                if (!q.contains(nm) && existsAt(q + nm)) candidates.append(q + nm);
            }
        }
    }
    for (const QString& candidate : candidates) {
        const QString project = candidate.left(candidate.size() - nm.size());
        std::optional<double> newest;
        for (const QString& marker : markers) {
            const std::optional<double> t = modificationTime(project + QLatin1Char('/') + marker);
            if (t && (!newest || *t > *newest)) newest = t;
        }
        // Unlike usedAt(), the project folder's own time counts only when no marker can be read,
        // because creating or removing any direct entry renews it.
        const double lastUsed = newest ? *newest : modificationTime(project).value_or(s.now);
        const double age = s.age(lastUsed);
        // A project at exactly 60 days still counts as recent.
        const bool old = age > 60;
        s.add(catNodeModules, QStringLiteral("node_modules ") + lastPathComponent(project), candidate,
              lastUsed, true, old,
              old ? wholeDays(age) + QStringLiteral("일 안 연 프로젝트 — npm install 로 다시 만듦")
                  : QStringLiteral("최근 쓴 프로젝트 — 기본 제외"));
    }
}

// Lists old installers lying directly in the downloads folder. None is chosen by default or marked
// as rebuildable.
void downloads(Scan& s) {
    const QString dir = platform::downloadsFolder(home);
    for (const QString& path : listChildren(dir)) {
        const QString name = path.mid(dir.size() + 1);
        if (name.startsWith(QLatin1String("_sv"))) continue;
        struct stat st;
        // lstat() looks at the entry itself, so links are skipped along with folders and only
        // regular files remain.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const double size = static_cast<double>(st.st_size);
        const double mtime = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
        if (!isOldInstaller(name, size, mtime, s.now)) continue;
        // The extension only selects the note's wording; whether the file is listed was decided by
        // isOldInstaller().
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        const bool image = ext == QLatin1String("dmg") || ext == QLatin1String("pkg");
        s.add(catDownloads, name, path, mtime, false, false,
              image ? QStringLiteral("3주 넘음 — 다시 내려받아야 함")
                    : QStringLiteral("압축·디스크 이미지 파일 — 내용을 알 수 없어 목록만"),
              size);
    }
}

// The table's folders begin with a slash, so they can be appended straight to the home path. The
// title shows that path with the home part shortened to "~".
void aiModels(Scan& s) {
    for (const auto& [title, folder] : modelFolderTable()) {
        const QString path = home + folder;
        if (!existsAt(path)) continue;
        QString shown = path;
        shown.replace(home, QStringLiteral("~"));
        s.add(catModels, title + QStringLiteral(" — ") + shown, path, modificationTime(path).value_or(s.now),
              true, false,
              QStringLiteral(
                  "다시 받을 수 있지만 오래 걸림 — 목록만 보여 드립니다. 지울 모델은 직접 고르세요"));
    }
}

// ---- Finishing stage.

bool needsSizing(const QList<StorageItem>& items, qsizetype index) {
    // Leaves out items that already have a size, such as runtimes and installers, and those
    // without a path.
    return items[index].bytes == 0 && items[index].isFilePath();
}

// Fills in the missing sizes in two steps: the path items in parallel, then the simulator summary
// one device after another.
void sizeItems(Scan& s) {
    std::vector<qsizetype> indices;
    for (qsizetype i = 0; i < s.items.size(); ++i) {
        if (needsSizing(s.items, i)) indices.push_back(i);
    }
    // Guards only the table of results. duSize() runs before the lock is taken, so slow
    // measurements do not hold each other up.
    QMutex lock;
    QHash<qsizetype, double> sizes;
    const QList<StorageItem>& items = s.items;
    // One du per thread at a time; the list itself is only read while the loop runs.
    mapInParallel(indices, [&](const qsizetype k) {
        const double x = duSize(items[k].path);
        QMutexLocker locker(&lock);
        sizes.insert(k, x);
    });
    // Written back only after all workers are done: changing the list during the loop would race
    // with their reads of the paths.
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it)
        s.items[it.key()].bytes = it.value();
    // At most one summary item exists, so the search stops at the first.
    for (StorageItem& item : s.items) {
        if (item.kind == StorageKind::unavailableSimulators) {
            double sum = 0;
            for (const QString& id : std::as_const(s.unavailable))
                sum = addDeviceSize(sum, id);
            item.bytes = sum;
            break;
        }
    }
}

// Works on copies and leaves the scan's own list unchanged. Items without a path skip the path
// checks but still face the size and age rules.
QList<StorageItem> finalPass(const Scan& s) {
    QList<StorageItem> result;
    QSet<QString> seen;
    for (StorageItem item : s.items) {
        if (item.isFilePath()) {
            // What the move checks the path against later, and a folder reached twice through
            // links counts once.
            item.realPath = resolvedPath(item.path);
            // Checks both the path as found and the place it really leads to, so a link cannot
            // bring a protected folder into the list.
            if (isProtectedTarget(item.path, item.realPath, home)) continue;
            // A path that could not be resolved has nothing to compare, so it is kept without the
            // check for repeats.
            if (!item.realPath.isEmpty()) {
                // The first item to reach a place wins, so the order of the category calls in
                // scan() decides which category shows it.
                if (seen.contains(item.realPath)) continue;
                seen.insert(item.realPath);
            }
        }
        if (item.bytes < minimumBytes) continue;
        // Applies to every category, which matters for those that choose by other signs than age:
        // the cache of a closed browser used an hour ago is listed but no longer chosen.
        if (item.include && s.age(item.lastUsed) <= 1) {
            item.include = false;
            item.note = QStringLiteral("24시간 안에 씀 — 기본 제외");
        }
        // The cleanup never takes what lies outside the home folder, nor what it cannot check
        // again at the move; the list says so.
        if (item.include && trashCheck(item, home) != TrashCheck::allowed) {
            item.include = false;
            item.note = QStringLiteral("홈 폴더 밖이거나 확인할 수 없는 경로 — 목록만");
        }
        result.append(item);
    }
    return result;
}

// Guards lastScanValue, which scan() writes and lastScan() reads, possibly from different threads.
QMutex lastScanLock;
std::optional<ScanResult> lastScanValue;

} // namespace

// Returns full paths of the direct entries in the order the system delivers them, unsorted. Names
// starting with a dot are left out, which also removes "." and "..". A folder that is missing or
// unreadable gives an empty list, so callers need no check of their own.
QStringList listChildren(const QString& dir) {
    QStringList result;
    const QByteArray native = QFile::encodeName(dir);
    DIR* d = ::opendir(native.constData());
    if (!d) return result;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || !isNameable(e->d_name)) continue;
        result.append(dir + QLatin1Char('/') + QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    return result;
}

// Returns 0 when no time can be read, where usedAt() returns the current time; used as a date,
// that 0 would make the folder look decades old.
double latestModified(const QString& dir, const QStringList& subpaths) {
    return newestTime(dir, subpaths).value_or(0);
}

// Takes the running total and returns it enlarged, so a caller can add up devices one by one, as
// sizeItems() does.
double addDeviceSize(double sum, const QString& identifier) {
    return sum + duSize(home + QStringLiteral("/Library/Developer/CoreSimulator/Devices/") + identifier);
}

// Largest first; items of equal size keep the order they had before.
void sortByBytes(QList<StorageItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const StorageItem& a, const StorageItem& b) { return a.bytes > b.bytes; });
}

// The same constants label the items, so these names can be matched against an item's category.
const QStringList& categories() {
    static const QStringList names{
        catBuildCache, catArchives, catDeviceSupport, catSimulators, catRuntimes,    catGradle,    catAvd,
        catBrowser,    catAppCache, catUserData,      catInstallers, catNodeModules, catDownloads, catModels};
    return names;
}

// Blocks until every external command and size measurement has finished, then stores and returns
// the result.
QList<StorageItem> scan(qint64 keepInstallers) {
    Scan s;
    s.now = Clock::now();
    // A keep below 1 would mean "every installer goes"; it is read as the default instead.
    s.keep = keepInstallers < 1 ? 2 : keepInstallers;
    // Every command line, one a line, as a process listing would print them.
    s.psText = platform::commandLines().join(QLatin1Char('\n'));
    s.devicesDir = home + QStringLiteral("/Library/Developer/CoreSimulator/Devices");
    s.developerFolders = platform::developerFolders(home);

    xcodeBuildCaches(s);
    xcodeArchives(s);
    deviceSupport(s);
    unavailableSimulators(s);
    oldSimulators(s);
    simulatorRuntimes(s);
    gradleCaches(s);
    androidDevices(s);
    browserCaches(s);
    appCaches(s);
    xcodeUserData(s);
    oldInstallers(s);
    nodeModules(s);
    downloads(s);
    aiModels(s);

    sizeItems(s);
    QList<StorageItem> result = finalPass(s);
    sortByBytes(result);
    {
        // Stamped with the time the scan finished, not when it began. The lock covers only this
        // assignment, so lastScan() does not wait for a running scan and gets the previous result
        // meanwhile.
        QMutexLocker locker(&lastScanLock);
        lastScanValue = ScanResult{Clock::now(), result};
    }
    return result;
}

// Returns a copy, which a later scan cannot change. Empty until the first scan has finished.
std::optional<ScanResult> lastScan() {
    QMutexLocker locker(&lastScanLock);
    return lastScanValue;
}

} // namespace kv::Storage
