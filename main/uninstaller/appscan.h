#pragma once
// The uninstaller's model of the installed apps: one record per app bundle in /Applications and
// ~/Applications, the run-wide cache of the last scan, and the wording of dates and last use.
// Spotlight's metadata (last use, date added, descriptions) does not exist here, so those values
// are always absent and every caller takes its fallback.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace kv {

struct AppRec {
    QString name;
    QString bid;
    QString version;
    QString path; // the bundle folder, ends in ".app"; the record's identity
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

    const QString& id() const { return path; }
    // The wording for an app without a last-used date.
    QString lastUsedExplanation(bool shortForm) const;
};

// The list of the last finished scan of this run; absent until one finishes. Main thread only.
std::optional<QList<AppRec>>& cachedAppList();

// "/Applications" unless a test points it at a fixture folder.
QString systemApplicationsDir();
void setSystemApplicationsDir(const QString& dir);
// The two folders scanned, in order: the system's, then home + "/Applications".
QStringList applicationsFolders();

// The bundle that holds the executable path: the path up to its first component ending in ".app"
// inside one of the Applications folders; empty when it lies in none.
QString bundleOfExecutable(const QString& exe);
// The bundles of the running processes (those whose executable lies in a bundle), read from /proc.
QSet<QString> runningAppPaths();

// The trace paths of an app under home/Library, in the order they are read.
QStringList tracePaths(const QString& bid);

// The scan proper (blocking, for a background thread): the bundles of both folders with their
// sizes measured in a parallel loop.
QList<AppRec> scanApps(const QSet<QString>& runningPaths);

QString vendorFromCopyright(const QString& copyright, const QString& bid);
QString appCategoryName(const QString& raw);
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
