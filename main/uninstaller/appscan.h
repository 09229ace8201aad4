#pragma once
// The uninstaller's model of the installed apps: one record per app bundle in /Applications and
// ~/Applications, per AppImage in those folders and ~/.local/bin, and per Flatpak app of the
// user's and the system's installation; the run-wide cache of the last scan, and the wording of
// dates and last use. Spotlight's metadata (last use, date added, descriptions) does not exist
// here, so those values are always absent and every caller takes its fallback.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace kv {

// What the record stands for: an app bundle (".app" folder), an AppImage (one file; both are
// moved to the Trash) or a Flatpak app (uninstalled by flatpak; its bid is the app id).
enum class AppKind { bundle, appImage, flatpak };

struct AppRec {
    QString name;
    QString bid;
    QString version;
    // The record's identity: the bundle folder (ends in ".app"), the AppImage file, or the
    // Flatpak app's folder of its installation (installation/app/<id>).
    QString path;
    double bytes = 0;
    std::optional<QDateTime> lastUsed;
    bool fromStore = false;
    bool running = false;
    QString vendor;
    QString category;
    std::optional<QDateTime> added;
    QString blob; // lowercased, composed search text
    std::optional<QDateTime> modified;
    std::optional<QDateTime> prefTouched;
    bool traces = false;
    std::optional<QDateTime> traceDate;
    QString iconPath; // the bundle's own icon file when it names one that exists
    AppKind kind = AppKind::bundle;
    bool systemWide = false; // a Flatpak app of the system installation

    const QString& id() const { return path; }
    // The wording for an app without a last-used date.
    QString lastUsedExplanation(bool shortForm) const;
};

// The system's own apps (an identifier beginning with "com.apple."): never listed, never removed.
bool isSystemAppId(const QString& bid);

// The list of the last finished scan of this run; absent until one finishes. Main thread only.
std::optional<QList<AppRec>>& cachedAppList();

// "/Applications" unless a test points it at a fixture folder.
QString systemApplicationsDir();
void setSystemApplicationsDir(const QString& dir);
// The two folders scanned, in order: the system's, then home + "/Applications".
QStringList applicationsFolders();
// The folders whose AppImages are listed: the two above, then home + "/.local/bin".
QStringList appImageFolders();
// The Flatpak installation of the user (home/.local/share/flatpak) or of the system.
QString flatpakInstallation(bool systemWide);
// The run-wide folder holding the icons read out of AppImages (removed when the program ends).
QString appImageIconFolder();

// The bundle that holds the executable path: the path up to its first component ending in ".app"
// inside one of the Applications folders; empty when it lies in none.
QString bundleOfExecutable(const QString& exe);
// The Flatpak app (its folder installation/app/<id> in the user's or the system's installation)
// whose sandbox runs the executable, as the platform's app lookup tells it; empty for any other.
QString flatpakAppOfExecutable(const QString& exe);
// The paths of the running apps, read from /proc: the bundles that hold a process's executable,
// the AppImages run as one (their runtime's executable is the image), and the Flatpak apps whose
// sandbox a process runs in (the platform's app lookup gives its installation folder).
QSet<QString> runningAppPaths();

// The trace paths of an app under home/Library, in the order they are read.
QStringList tracePaths(const QString& bid);

// The scan proper (blocking, for a background thread): the bundles and AppImages of each folder
// in turn, then the Flatpak apps of the user's and the system's installation, with their sizes
// measured in a parallel loop.
QList<AppRec> scanApps(const QSet<QString>& runningPaths);

QString vendorFromCopyright(const QString& copyright, const QString& bid);
QString appCategoryName(const QString& raw);
// The raw category of a desktop entry's or metainfo's Categories: the app category of the first
// one that has a counterpart (AudioVideo only when no other has), else the first that is not an
// "X-" extension, else the empty text.
QString categoryFromDesktop(const QStringList& categories);
QString lastUsedLabel(const std::optional<QDateTime>& date);
QString formatDateText(const std::optional<QDateTime>& date, bool withTime);
std::optional<QDateTime> latestDate(const QList<QDateTime>& dates);

// Runs the scan for every page: one at a time for the whole run, however often the page is made.
// A finished scan fills cachedAppList before it announces the list, so a result that arrives
// after the page was left still counts. Main thread only.
class AppScanner : public QObject {
    Q_OBJECT
public:
    static AppScanner* instance();
    bool scanning() const { return scanning_; }
    // Starts a scan unless one is running; the running-app set is taken as the scan begins.
    void start();

signals:
    void finished(const QList<AppRec>& apps);

private:
    using QObject::QObject;
    bool scanning_ = false;
};

} // namespace kv
