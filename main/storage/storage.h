#pragma once
// The storage scanner: finds removable developer leftovers in the home folder, sizes them, marks
// the safe default choices, explains them and moves chosen ones to the Trash.
#include "storage/storageitem.h"

#include <QStringList>
#include <optional>

namespace kv {

// ---- Rules: pure, they read nothing but their arguments.

// The key under which installer builds of one app fall together: project|ext|stem without digits.
QString duplicateKey(const QString& project, const QString& fileName);
// The older builds of each group that may go: all but the keep newest, older than one day,
// largest first.
QList<FileCand> olderVersionCandidates(const QList<FileCand>& candidates, qint64 keep, double now);
// The home folder itself, its personal folders, version-control folders, "/" and the temp folder.
bool isProtectedPath(const QString& path, const QString& homeDir);
bool isInsideBuildOutputDir(const QString& path);
bool isDevCacheName(const QString& name);

struct BrowserCache {
    QString title;
    QString cacheFolder;      // under ~/Library/Caches; empty where the Mac build keeps none there
    QString appName;          // the Mac's bundle name
    QString linuxCacheFolder; // under the Linux cache folder ($XDG_CACHE_HOME); empty for none
    QStringList desktopIds;   // the desktop entries its Linux builds install (package, Flatpak, Snap)
    // The executable names (last path component) its Linux builds (distribution and vendor
    // packages, Flatpak and Snap builds) run their processes under, outside an app bundle.
    QStringList executableNames;
};
// The five browsers of the Mac, then those only Linux has.
const QList<BrowserCache>& browserCacheTable();

// True when no command line in the process text runs from inside app's bundle.
bool isAppNotRunning(const QString& app, const QString& psText);
// Whether one of the running executables belongs to the browser: by the installed app it belongs
// to (its desktop entry's id or name), or, for a program no desktop entry names, by the
// executable names the browser's Linux builds run under.
bool isBrowserRunning(const BrowserCache& browser, const QStringList& executables);

bool isOldInstaller(const QString& fileName, double bytes, double mtime, double now);

// ---- What the rules need from the disk.

// The path with every symbolic link resolved; when the item itself is gone, its folder resolved
// and its name appended; empty when neither can be resolved.
QString resolvedPath(const QString& path);
// isProtectedPath of the path as written and of the path the links lead to, so an item reached
// through a link into a protected folder is protected too.
bool isProtectedTarget(const QString& path, const QString& homeDir);
// The same for a path already resolved (resolvedPath of path).
bool isProtectedTarget(const QString& path, const QString& resolved, const QString& homeDir);
// The model folders the AI tools download into: large, slow to fetch again, only ever shown.
struct ModelFolder {
    QString title;
    QString folder; // under the home folder, with its leading slash
};
const QList<ModelFolder>& modelFolderTable();
bool isModelFolder(const QString& path);

// Whether an item may go to the Trash now. The one rule of the Storage page, the command line
// and the Optimize plan.
enum class TrashCheck {
    allowed,
    refused, // never: not chosen, no file path, a model folder, outside the home, protected, or
             // not found by a scan
    changed, // its path leads elsewhere than when the scan found it
};
TrashCheck trashCheck(const StorageItem& item, const QString& homeDir);
// The executables of the running processes (from the /proc root), one per process that can be read.
QStringList runningExecutables();

namespace Storage {

// The category names of the scan's items (Korean, as the items carry them), in scan order.
const QStringList& categories();

// The whole scan. keepInstallers below 1 is read as 2, the default.
QList<StorageItem> scan(qint64 keepInstallers);

struct ScanResult {
    double at = 0; // seconds since 1970, when the scan ended
    QList<StorageItem> items;
};
// The last finished scan of this run, if any.
std::optional<ScanResult> lastScan();

// dir + "/" + name of each entry not starting with ".", in file-system order; empty when unreadable.
// A name that is not text (bytes that are not UTF-8) is left out: no path could name it.
QStringList listChildren(const QString& dir);
// The newest modification time of dir and dir + "/" + each sub-path; 0 when none can be read.
double latestModified(const QString& dir, const QStringList& subpaths);
// sum + the size of one simulator device's folder.
double addDeviceSize(double sum, const QString& identifier);
// By bytes, largest first; equal sizes keep their order.
void sortByBytes(QList<StorageItem>& items);

double selectedBytes(const QList<StorageItem>& items);
QStringList planLines(const QList<StorageItem>& items);
// Moves the chosen items to the Trash and says how it went in one sentence.
QString clean(const QList<StorageItem>& items);

} // namespace Storage

// ---- Presentation in the UI language.
QString storageCategoryTitle(const QString& category);
QString storageItemTitle(const QString& title);
std::optional<ItemExplanation> storageItemExplanation(const StorageItem& item);

} // namespace kv
