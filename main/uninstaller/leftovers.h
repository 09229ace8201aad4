#pragma once
// An app's leftover files under ~/Library and the uninstall that moves the bundle and the ticked
// leftovers to the Trash. Leftovers are matched by exact names inside known folders only.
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
// Whether path names a bundle (".app") directly inside one of the Applications folders.
bool isRemovableBundlePath(const QString& path);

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
};
struct UninstallOutcome {
    bool ok = false;
    QString message;
};
// Asks the processes of this bundle (this copy only) to quit, waits up to waitSteps × stepMs for
// them to end, then moves the bundle and the picked leftovers to the Trash. Blocking.
UninstallOutcome performUninstall(const UninstallRequest& request, int waitSteps = 16, int stepMs = 500);

// The confirmation's title and body for an app and the picked leftovers.
QString uninstallConfirmTitle(const QString& name);
QString uninstallConfirmBody(qsizetype pickedCount, double totalBytes);

} // namespace kv
