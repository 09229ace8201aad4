#pragma once
// An app's leftover files and the uninstall: a bundle's leftovers under ~/Library, a Flatpak
// app's data folder ~/.var/app/<id>, an AppImage's menu entries and icons. The uninstall moves a
// bundle or an AppImage to the Trash (a Flatpak app is uninstalled by flatpak), then the ticked
// leftovers. Leftovers are matched by exact names inside known folders only.
#include "uninstaller/appscan.h"

#include <QUuid>

namespace kv {

struct LeftRec {
    QUuid id = QUuid::createUuid();
    QString path;
    QString label;
    QString why;
    double bytes = 0;
    bool risky = false;
    bool on = false;
};

// Letters, digits, hyphens and dots, not empty, no leading dot and no "..": only such an
// identifier can name a leftover (anything else could reach outside its folder).
bool isSafeBundleId(const QString& bid);

// The leftovers of bid that exist, in the fixed order of their places; none for an unsafe
// identifier. Blocking (du), for a background thread.
QList<LeftRec> findLeftovers(const QString& bid);
// Whether path is one of bid's leftover places: directly in its place folder under
// home/Library with exactly the derived name, also once links are resolved.
bool isLeftoverPathOf(const QString& path, const QString& bid);
// Whether path names a bundle (".app") directly inside one of the Applications folders, the
// bundle itself and not a link to one elsewhere.
bool isRemovableBundlePath(const QString& path);
// Whether path names an AppImage file (not a link) directly inside one of the AppImage folders.
bool isRemovableAppImagePath(const QString& path);
// Whether path is the folder of the Flatpak app id in its installation and id is a safe app id.
bool isRemovableFlatpak(const QString& path, const QString& id, bool systemWide);
// The checks before the confirmation: the app's kind, identifier and place allow its removal.
bool mayUninstall(const AppRec& app);

// The leftovers of an app that exist: a bundle's findLeftovers(bid); a Flatpak app's own data
// folder ~/.var/app/<id> (a caution, as a bundle's container); an AppImage's desktop entries
// and icons in ~/.local/share whose Exec or TryExec is this very file. Blocking.
QList<LeftRec> findLeftoversOf(const AppRec& app);
// Whether path is one of the leftovers findLeftoversOf gives for that app, looked at afresh.
bool isLeftoverOf(const QString& path, AppKind kind, const QString& bid, const QString& appPath);

// The processes whose executable lies in the bundle at path.
struct BundleProcess {
    qint32 pid = 0;
    QString exe;
    qint64 startTicks = 0;
};
QList<BundleProcess> bundleProcesses(const QString& bundlePath);

struct UninstallRequest {
    QString bid;
    QString name;
    QString path;
    QList<LeftRec> picked;
    AppKind kind = AppKind::bundle;
    bool systemWide = false;
};

// The processes of the app to ask to quit, and all whose end the uninstall waits for: for an
// AppImage its runtime too, which ends by itself once the app has quit.
struct AppProcesses {
    QList<BundleProcess> ask;
    QList<BundleProcess> all;
};
AppProcesses appProcesses(const UninstallRequest& request);
struct UninstallOutcome {
    bool ok = false;
    QString message;
};
// Asks the processes of this app (this copy only) to quit, waits up to waitSteps × stepMs for
// them to end, then moves the bundle or AppImage to the Trash (runs `flatpak uninstall` for a
// Flatpak app) and the picked leftovers. Blocking.
UninstallOutcome performUninstall(const UninstallRequest& request, int waitSteps = 16, int stepMs = 500);

// The confirmation's title and body for an app and the picked leftovers.
QString uninstallConfirmTitle(const QString& name);
QString uninstallConfirmBody(qsizetype pickedCount, double totalBytes, AppKind kind = AppKind::bundle,
                             bool systemWide = false);

} // namespace kv
