#include "uninstaller/leftovers.h"

#include "core/endprocess.h"
#include "core/globals.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/procfs.h"
#include "platform/trash.h"

#include <QDir>
#include <QFileInfo>
#include <thread>

namespace kv {
namespace {

struct Place {
    QString folder; // relative to home/Library
    QString prefix; // the name is prefix + bid + suffix, or for a listed place begins with bid + "."
    QString suffix;
    bool listed; // every entry of the folder whose name begins with bid + "."
    QString koLabel, enLabel, koWhy, enWhy;
    bool risky;
};

const QList<Place>& places() {
    static const QList<Place> list{
        {QStringLiteral("Caches"),
         {},
         {},
         false,
         QStringLiteral("임시 저장 파일"),
         KV_EN("Cache"),
         QStringLiteral("앱이 속도를 높이려고 저장해 둔 파일입니다. 지워도 문제없습니다."),
         KV_EN("Files the app kept for speed. Safe to remove."),
         false},
        {QStringLiteral("Preferences"),
         {},
         QStringLiteral(".plist"),
         false,
         QStringLiteral("설정"),
         KV_EN("Settings"),
         QStringLiteral("앱의 설정 값입니다. 지우면 다시 설치할 때 처음 상태로 시작합니다."),
         KV_EN("The app's settings. A reinstall starts fresh."),
         false},
        {QStringLiteral("Preferences/ByHost"),
         {},
         {},
         true,
         QStringLiteral("설정(이 맥 전용)"),
         KV_EN("Settings (this Mac)"),
         QStringLiteral("이 맥에서만 쓰는 설정 값입니다."),
         KV_EN("Settings used on this Mac only."),
         false},
        {QStringLiteral("Saved Application State"),
         {},
         QStringLiteral(".savedState"),
         false,
         QStringLiteral("창 상태"),
         KV_EN("Window state"),
         QStringLiteral("마지막에 열어 둔 창의 위치와 상태입니다."),
         KV_EN("Where windows were last left."),
         false},
        {QStringLiteral("HTTPStorages"),
         {},
         {},
         false,
         QStringLiteral("네트워크 임시 기록"),
         KV_EN("Network cache"),
         QStringLiteral("인터넷 연결에 쓴 임시 기록입니다."),
         KV_EN("Temporary records from network use."),
         false},
        {QStringLiteral("WebKit"),
         {},
         {},
         false,
         QStringLiteral("웹 임시 데이터"),
         KV_EN("Web data"),
         QStringLiteral("앱 안의 웹 화면이 저장한 임시 데이터입니다."),
         KV_EN("Temporary data saved by web views inside the app."),
         false},
        {QStringLiteral("Cookies"),
         {},
         QStringLiteral(".binarycookies"),
         false,
         QStringLiteral("쿠키"),
         KV_EN("Cookies"),
         QStringLiteral("앱 안의 웹 화면 로그인 기록입니다. 지우면 다시 로그인해야 합니다."),
         KV_EN("Web login records. You will sign in again."),
         false},
        {QStringLiteral("Application Support"),
         {},
         {},
         false,
         QStringLiteral("앱이 저장한 자료"),
         KV_EN("App data"),
         QStringLiteral(
             "앱이 만든 자료가 들어 있을 수 있습니다. 지우면 그 자료가 사라집니다. 필요한 것이 있는지 "
             "확인하세요."),
         KV_EN("May hold data the app created. Removing it deletes that data. Check first."),
         true},
        {QStringLiteral("Containers"),
         {},
         {},
         false,
         QStringLiteral("앱 전용 저장 공간"),
         KV_EN("App container"),
         QStringLiteral(
             "앱이 만든 문서나 기록이 들어 있을 수 있습니다. 지우면 사라집니다. 필요한 것이 있는지 "
             "확인하세요."),
         KV_EN("May hold documents or records. Removing it deletes them. Check first."),
         true},
    };
    return list;
}

QString libraryDir() {
    return home + QStringLiteral("/Library/");
}

bool nameFits(const Place& place, const QString& name, const QString& bid) {
    if (name.contains(QLatin1Char('/'))) return false;
    if (place.listed) return name.startsWith(bid + QLatin1Char('.'));
    return name == place.prefix + bid + place.suffix;
}

// The item itself, not only its name, lies directly in the place folder: a link anywhere on the
// way (the item, or a folder inside ~/Library that points elsewhere) that leads out fails.
bool liesDirectlyIn(const QString& path, const QString& folder, const QString& name) {
    const QFileInfo item(path);
    if (!item.exists() && !item.isSymLink()) return false;
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedItem = item.canonicalFilePath();
    if (resolvedFolder.isEmpty() || resolvedItem.isEmpty()) return false;
    return resolvedItem == resolvedFolder + QLatin1Char('/') + name;
}

std::optional<LeftRec> leftoverAt(const Place& place, const QString& name, const QString& bid) {
    const QString folder = libraryDir() + place.folder;
    const QString path = folder + QLatin1Char('/') + name;
    if (!nameFits(place, name, bid) || !liesDirectlyIn(path, folder, name)) return std::nullopt;
    LeftRec rec;
    rec.path = path;
    rec.label = L(place.koLabel, place.enLabel);
    rec.why = L(place.koWhy, place.enWhy);
    rec.bytes = duSize(path);
    rec.risky = place.risky;
    rec.on = !place.risky;
    return rec;
}

} // namespace

bool isSafeBundleId(const QString& bid) {
    if (bid.isEmpty() || bid.startsWith(QLatin1Char('.')) || bid.contains(QStringLiteral(".."))) return false;
    for (const QChar c : bid) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '-' || u == '.';
        if (!ok) return false;
    }
    return true;
}

QList<LeftRec> findLeftovers(const QString& bid) {
    QList<LeftRec> found;
    if (!isSafeBundleId(bid)) return found;
    for (const Place& place : places()) {
        if (!place.listed) {
            if (std::optional<LeftRec> rec = leftoverAt(place, place.prefix + bid + place.suffix, bid))
                found.append(std::move(*rec));
            continue;
        }
        const QStringList entries =
            QDir(libraryDir() + place.folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::NoSort);
        for (const QString& entry : entries)
            if (std::optional<LeftRec> rec = leftoverAt(place, entry, bid)) found.append(std::move(*rec));
    }
    return found;
}

bool isLeftoverPathOf(const QString& path, const QString& bid) {
    if (!isSafeBundleId(bid)) return false;
    for (const Place& place : places()) {
        const QString folder = libraryDir() + place.folder;
        if (!path.startsWith(folder + QLatin1Char('/'))) continue;
        const QString name = path.mid(folder.size() + 1);
        if (nameFits(place, name, bid) && liesDirectlyIn(path, folder, name)) return true;
    }
    return false;
}

bool isRemovableBundlePath(const QString& path) {
    if (!path.endsWith(QStringLiteral(".app"))) return false;
    const QString name = QFileInfo(path).fileName();
    if (name == QStringLiteral(".app") || name.isEmpty()) return false;
    for (const QString& folder : applicationsFolders()) {
        if (path != folder + QLatin1Char('/') + name) continue;
        const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
        const QString resolvedParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        if (!resolvedFolder.isEmpty() && resolvedFolder == resolvedParent) return true;
    }
    return false;
}

QList<BundleProcess> bundleProcesses(const QString& bundlePath) {
    QStringList roots{bundlePath + QLatin1Char('/')};
    const QString resolved = QFileInfo(bundlePath).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != bundlePath) roots.append(resolved + QLatin1Char('/'));
    QList<BundleProcess> found;
    for (const platform::ProcEntry& entry : platform::listProcesses(false))
        for (const QString& root : std::as_const(roots))
            if (entry.comm.startsWith(root)) {
                found.append({entry.pid, entry.comm, entry.startTicks});
                break;
            }
    return found;
}

UninstallOutcome performUninstall(const UninstallRequest& request, int waitSteps, int stepMs) {
    const QString& name = request.name;
    // Only this copy's processes: another copy with the same identifier keeps running.
    // Each look at /proc is kept until the next one: nothing running costs a single walk.
    QList<BundleProcess> remaining = bundleProcesses(request.path);
    for (const BundleProcess& proc : std::as_const(remaining))
        sendQuitRequest(proc.pid, proc.exe, proc.startTicks);
    if (!remaining.isEmpty()) remaining = bundleProcesses(request.path);
    for (int step = 0; step < waitSteps && !remaining.isEmpty(); ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        remaining = bundleProcesses(request.path);
    }
    if (!remaining.isEmpty())
        return {false,
                L(QStringLiteral("「") + name +
                      QStringLiteral("」이 아직 실행 중이라 아무것도 지우지 않았습니다. 직접 종료한 뒤 다시 "
                                     "눌러 주세요."),
                  localizedFormat(QStringLiteral("\"%@\" is still running, so nothing was removed. Quit "
                                                 "it and try again."),
                                  name))};
    const QString notMoved =
        L(QStringLiteral(
              "앱을 휴지통으로 옮기지 못했습니다. 관리자 권한이 필요한 앱일 수 있습니다. 「Finder에서 "
              "보기」로 직접 옮겨 주세요. 설정 파일은 건드리지 않았습니다."),
          QStringLiteral(
              "Could not move the app to the Trash. It may need admin rights. Use \"Show in Finder\" "
              "to move it yourself. No settings files were touched."));
    if (!isRemovableBundlePath(request.path) || !platform::moveToTrash(request.path).ok())
        return {false, notMoved};
    int failures = 0;
    for (const LeftRec& rec : request.picked) {
        if (!isLeftoverPathOf(rec.path, request.bid)) continue;
        if (!platform::moveToTrash(rec.path).ok()) ++failures;
    }
    QString message = L(QStringLiteral("「") + name + QStringLiteral("」을 휴지통으로 옮겼습니다."),
                        localizedFormat(QStringLiteral("\"%@\" was moved to the Trash."), name));
    if (failures > 0)
        message += L(QStringLiteral(" 선택한 파일 중 ") + QString::number(failures) +
                         QStringLiteral("개는 옮기지 못했습니다(권한 문제)."),
                     localizedFormat(QStringLiteral(" %@ selected items could not be moved (permissions)."),
                                     QString::number(failures)));
    message +=
        L(QStringLiteral("\n되돌리려면 휴지통에서 꺼내세요. 디스크 공간은 휴지통을 비워야 확보됩니다."),
          QStringLiteral("\nTo undo, take it out of the Trash. Disk space is freed once you empty the "
                         "Trash."));
    return {true, message};
}

QString uninstallConfirmTitle(const QString& name) {
    return L(QStringLiteral("「") + name + QStringLiteral("」을 삭제할까요?"),
             localizedFormat(QStringLiteral("Delete \"%@\"?"), name));
}

QString uninstallConfirmBody(qsizetype pickedCount, double totalBytes) {
    const QString count = QString::number(pickedCount);
    return L(
        QStringLiteral("앱과 선택한 파일 ") + count + QStringLiteral("개를 휴지통으로 옮깁니다(약 ") +
            formatBytes(totalBytes) +
            QStringLiteral(").\n휴지통에서 되돌릴 수 있습니다. 구독은 해지되지 않습니다."),
        localizedFormat(QStringLiteral("The app and %@ selected items go to the Trash (about %@).\nYou can "
                                       "undo from the Trash. Subscriptions are not cancelled."),
                        count, formatBytes(totalBytes)));
}

} // namespace kv
