/*
 * Finds the files an app leaves in the user's home, decides which paths may be removed, and
 * carries out the uninstall. Candidates are derived from the app's identifier or, for an AppImage,
 * from its path, and then compared with where the item really lies on disk. performUninstall does
 * not rely on the list it is handed: it derives the leftovers again for each picked path. Its
 * order matters: processes are asked to quit and waited for, then the app goes, and only after
 * that are leftovers touched, so a failed removal leaves the settings in place.
 */
#include "uninstaller/leftovers.h"

#include "core/endprocess.h"
#include "core/globals.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/text/text.h"
#include "platform/appimage.h"
#include "platform/apps.h"
#include "platform/flatpak.h"
#include "platform/procfs.h"
#include "platform/trash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <thread>

namespace kv {
namespace {

// One row of the leftover table: a folder, the rule for names in it, and the wording shown. With
// the bid org.example.Notes, the Preferences row stands for the single name
// org.example.Notes.plist, while a listed row takes whatever begins with "org.example.Notes.".
struct Place {
    QString folder; // relative to home/Library
    QString prefix; // the name is prefix + bid + suffix, or for a listed place begins with bid + "."
    QString suffix;
    bool listed; // every entry of the folder whose name begins with bid + "."
    QString koLabel, enLabel, koWhy, enWhy;
    // Decides the starting choice as well as the warning: a risky item begins unselected, because
    // it may hold the user's own documents.
    bool risky;
};

// The row order is the order in which findLeftovers reports its results. Both languages are stored
// in the row, and L picks one when a record is built. Keep the row whose folder is "Containers":
// flatpakLeftovers looks it up by that name and expects to find it.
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

// Ends in a slash, so a row's folder can be appended directly. It is put together from home on
// each call and not stored.
QString libraryDir() {
    return home + QStringLiteral("/Library/");
}

// The dot after bid in a listed place keeps similar identifiers apart: for org.example.Notes,
// "org.example.Notes.1234.plist" fits but "org.example.Notes2.1234.plist" does not.
bool nameFits(const Place& place, const QString& name, const QString& bid) {
    // The name may have been cut out of a longer path by isLeftoverPathOf. Refusing a slash keeps
    // the match to direct entries of the folder, never something deeper.
    if (name.contains(QLatin1Char('/'))) return false;
    if (place.listed) return name.startsWith(bid + QLatin1Char('.'));
    return name == place.prefix + bid + place.suffix;
}

// The item itself, not only its name, lies directly in the place folder: a link anywhere on the
// way (the item, or a folder inside ~/Library that points elsewhere) that leads out fails.
bool liesDirectlyIn(const QString& path, const QString& folder, const QString& name) {
    const QFileInfo item(path);
    // exists() follows links and is false for a dangling one, so such a link gets past this line;
    // its canonical path is empty, though, and the test for empty paths below turns it away.
    if (!item.exists() && !item.isSymLink()) return false;
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedItem = item.canonicalFilePath();
    if (resolvedFolder.isEmpty() || resolvedItem.isEmpty()) return false;
    // Both sides are resolved, so a home folder that is reached through a link still compares
    // equal. An item that is itself a link resolves to its target, which has another full path,
    // and fails.
    return resolvedItem == resolvedFolder + QLatin1Char('/') + name;
}

// path lies below base with no link between them (links above base do not matter).
bool liesWithin(const QString& path, const QString& base) {
    if (!path.startsWith(base + QLatin1Char('/'))) return false;
    const QFileInfo item(path);
    if (!item.exists() || item.isSymLink()) return false;
    const QString resolvedBase = QFileInfo(base).canonicalFilePath();
    // The part of path after base is appended unresolved to the resolved base. For base
    // /home/u/.local/share and an entry in its applications folder, that part is
    // "/applications/x.desktop"; if applications were a link to elsewhere, the item would resolve
    // to a different path and the comparison would fail.
    return !resolvedBase.isEmpty() && item.canonicalFilePath() == resolvedBase + path.mid(base.size());
}

// Has no trailing slash, unlike libraryDir: liesWithin adds its own and would reject all paths if
// there were two.
QString dataHome() {
    return home + QStringLiteral("/.local/share");
}

// measure is false when a path is only being confirmed before it is moved; the size is not needed
// then, and duSize is skipped.
LeftRec leftRec(const QString& path, const QString& label, const QString& why, bool risky, bool measure) {
    LeftRec rec;
    rec.path = path;
    rec.label = label;
    rec.why = why;
    rec.bytes = measure ? duSize(path) : 0;
    rec.risky = risky;
    rec.on = !risky;
    return rec;
}

// A Flatpak app's data, cache and config: what ~/Library/Containers/<id> is to a bundle.
QList<LeftRec> flatpakLeftovers(const QString& id, bool measure) {
    // The id becomes a folder name, so it has to pass both tests before a path is built from it.
    // The result holds at most one record.
    if (!isSafeBundleId(id) || !platform::isFlatpakAppId(id)) return {};
    const QString path = platform::flatpakDataFolder(home, id);
    const QString folder = home + QStringLiteral("/.var/app");
    if (!liesDirectlyIn(path, folder, id) || QFileInfo(path).isSymLink()) return {};
    // Borrows the wording and the risky flag of the Containers row, so a Flatpak app's data folder
    // also starts out unselected.
    const Place& container = *std::find_if(places().begin(), places().end(), [](const Place& place) {
        return place.folder == QLatin1String("Containers");
    });
    return {leftRec(path, L(container.koLabel, container.enLabel), L(container.koWhy, container.enWhy),
                    container.risky, measure)};
}

// What integration tools wrote for this very file: its menu entries and their icons.
QList<LeftRec> appImageLeftovers(const QString& image, bool measure) {
    QList<LeftRec> found;
    // The image's place, not the file: looked at again once the image is in the Trash.
    const QString name = QFileInfo(image).fileName();
    const QStringList folders = appImageFolders();
    // The image path must be spelled exactly as one of the folders plus the file name. An image in
    // a subfolder, such as ~/Applications/old/x.AppImage, is compared with
    // ~/Applications/x.AppImage and gets no leftovers.
    if (!platform::isAppImageName(name) ||
        !std::any_of(folders.begin(), folders.end(),
                     [&](const QString& folder) { return image == folder + QLatin1Char('/') + name; }))
        return found;
    // Entries are filtered before the icons are looked up, so an icon is derived only from an
    // entry that was itself accepted.
    QStringList entries;
    for (const QString& entry : platform::appImageMenuEntries(image, dataHome()))
        if (liesWithin(entry, dataHome())) entries << entry;
    for (const QString& entry : std::as_const(entries))
        found << leftRec(entry, L(QStringLiteral("메뉴 항목"), QStringLiteral("Menu entry")),
                         L(QStringLiteral("이 AppImage를 위해 만든 메뉴 항목입니다. 지워도 문제없습니다."),
                           QStringLiteral("The menu entry made for this AppImage. Safe to remove.")),
                         false, measure);
    QStringList dataDirs = platform::applicationDataDirs();
    // An icon outside the user's data folder, for example one of the system's shared icons, is
    // dropped here even when an accepted entry names it.
    for (const QString& icon : platform::appImageMenuIcons(entries, dataHome(), dataDirs))
        if (liesWithin(icon, dataHome()))
            found << leftRec(icon, L(QStringLiteral("메뉴 아이콘"), QStringLiteral("Menu icon")),
                             L(QStringLiteral("그 메뉴 항목의 아이콘입니다. 지워도 문제없습니다."),
                               QStringLiteral("The icon of that menu entry. Safe to remove.")),
                             false, measure);
    return found;
}

// Gives a record only when the name fits the row and the item is really there; a missing item is
// the ordinary case and yields nullopt. The size comes after both tests, so nothing is measured
// for a candidate that is refused.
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

// The identifier is pasted into paths, so the set of characters is kept narrow: ASCII letters,
// digits, hyphen and dot. Without a slash, a leading dot or "..", it can name just one entry of a
// folder. Empty is refused because in a row without prefix and suffix it would stand for the
// folder itself. An identifier with an underscore fails as well.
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
            // A row that is not listed has one possible name, so that name is probed directly and
            // the folder is not read.
            if (std::optional<LeftRec> rec = leftoverAt(place, place.prefix + bid + place.suffix, bid))
                found.append(std::move(*rec));
            continue;
        }
        // The whole folder is read without a name filter, since leftoverAt applies the matching
        // rule to each entry. A folder that does not exist gives an empty list.
        const QStringList entries =
            QDir(libraryDir() + place.folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::NoSort);
        for (const QString& entry : entries)
            if (std::optional<LeftRec> rec = leftoverAt(place, entry, bid)) found.append(std::move(*rec));
    }
    return found;
}

// Works the other way round from findLeftovers: it takes a path, cuts the name out of it for each
// row whose folder contains it, and applies the same two tests. The answer depends on the disk, so
// a path that has since vanished gives false.
bool isLeftoverPathOf(const QString& path, const QString& bid) {
    if (!isSafeBundleId(bid)) return false;
    for (const Place& place : places()) {
        const QString folder = libraryDir() + place.folder;
        if (!path.startsWith(folder + QLatin1Char('/'))) continue;
        const QString name = path.mid(folder.size() + 1);
        // A miss must go on to the next row, because folders nest. A path in Preferences/ByHost
        // also starts with the Preferences folder; there its name is "ByHost/..." and fails on the
        // slash, and the ByHost row then gets its turn.
        if (nameFits(place, name, bid) && liesDirectlyIn(path, folder, name)) return true;
    }
    return false;
}

// Bundles and Flatpak apps are looked up by identifier, an AppImage by its path, as its menu
// entries are found through the file they were made for. Sizes are measured, so this can take a
// while for large folders.
QList<LeftRec> findLeftoversOf(const AppRec& app) {
    switch (app.kind) {
    case AppKind::flatpak:
        return flatpakLeftovers(app.bid, true);
    case AppKind::appImage:
        return appImageLeftovers(app.path, true);
    case AppKind::bundle:
        break;
    }
    return findLeftovers(app.bid);
}

// Flatpak and AppImage leftovers have no name rule to test a path against, so their list is built
// anew, without sizes, and searched. bid is not used for an AppImage, and appPath is used for
// nothing else.
bool isLeftoverOf(const QString& path, AppKind kind, const QString& bid, const QString& appPath) {
    QList<LeftRec> fresh;
    switch (kind) {
    case AppKind::bundle:
        return isLeftoverPathOf(path, bid);
    case AppKind::flatpak:
        fresh = flatpakLeftovers(bid, false);
        break;
    case AppKind::appImage:
        fresh = appImageLeftovers(appPath, false);
        break;
    }
    // The paths are compared as text, so the caller has to pass the path as findLeftoversOf gave
    // it; another spelling of the same file does not match.
    return std::any_of(fresh.begin(), fresh.end(), [&](const LeftRec& rec) { return rec.path == path; });
}

bool isRemovableAppImagePath(const QString& path) {
    const QFileInfo file(path);
    const QString name = file.fileName();
    // isFile() follows links and would accept a link to an image, hence the separate link test.
    if (!platform::isAppImageName(name) || !file.isFile() || file.isSymLink()) return false;
    for (const QString& folder : appImageFolders())
        if (path == folder + QLatin1Char('/') + name && liesDirectlyIn(path, folder, name)) return true;
    return false;
}

// Compares text only and does not look at the disk. The path has to belong to the installation
// that systemWide selects: the user's copy of an app together with systemWide set to true is
// refused, so path and scope cannot disagree.
bool isRemovableFlatpak(const QString& path, const QString& id, bool systemWide) {
    return isSafeBundleId(id) && platform::isFlatpakAppId(id) &&
           path == flatpakInstallation(systemWide) + QStringLiteral("/app/") + id;
}

// Answers whether a removal may be offered at all. performUninstall repeats the path tests for
// itself, but the com.apple. test on the identifier is made here, so ask this first.
bool mayUninstall(const AppRec& app) {
    switch (app.kind) {
    case AppKind::appImage:
        return isRemovableAppImagePath(app.path);
    case AppKind::flatpak:
        return isRemovableFlatpak(app.path, app.bid, app.systemWide);
    case AppKind::bundle:
        break;
    }
    return app.path.endsWith(QStringLiteral(".app")) && isRemovableBundlePath(app.path) &&
           !app.bid.startsWith(QStringLiteral("com.apple."));
}

// Accepts only a direct child of an Applications folder. For /Applications/Tools/X.app the name is
// X.app, the expected path is /Applications/X.app, and the two differ.
bool isRemovableBundlePath(const QString& path) {
    if (!path.endsWith(QStringLiteral(".app"))) return false;
    const QString name = QFileInfo(path).fileName();
    // A folder called just ".app" has the ending but no name in front of it.
    if (name == QStringLiteral(".app") || name.isEmpty()) return false;
    for (const QString& folder : applicationsFolders()) {
        if (path != folder + QLatin1Char('/') + name) continue;
        const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
        const QString resolvedParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        // A canonical path is empty when the folder does not exist; without the test for that, two
        // empty results would count as equal.
        if (!resolvedFolder.isEmpty() && resolvedFolder == resolvedParent) return true;
    }
    return false;
}

QList<BundleProcess> bundleProcesses(const QString& bundlePath) {
    // The trailing slash ends the match at the bundle itself: "/Applications/Foo.app/" does not
    // match a program in "/Applications/Foo.app.old/".
    QStringList roots{bundlePath + QLatin1Char('/')};
    // A process may be reported under the real location when the bundle is reached through a link,
    // so both spellings are tried.
    const QString resolved = QFileInfo(bundlePath).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != bundlePath) roots.append(resolved + QLatin1Char('/'));
    QList<BundleProcess> found;
    for (const platform::ProcEntry& entry : platform::listProcesses(false))
        for (const QString& root : std::as_const(roots))
            if (entry.comm.startsWith(root)) {
                // The start time travels with the pid because the system can give a finished
                // process's number to a new one. The break keeps a process from being listed twice
                // when both roots match.
                found.append({entry.pid, entry.comm, entry.startTicks});
                break;
            }
    return found;
}

// Splits the processes in two: ask holds those that get a quit request, and all holds those that
// must be gone before files are removed. They are the same except for an AppImage, where all also
// has the runtimes.
AppProcesses appProcesses(const UninstallRequest& request) {
    AppProcesses found;
    if (request.kind == AppKind::bundle) {
        found.ask = bundleProcesses(request.path);
        found.all = found.ask;
        return found;
    }
    const QList<platform::ProcEntry> processes = platform::listProcesses(false);
    const auto of = [](const platform::ProcEntry& entry) {
        return BundleProcess{entry.pid, entry.comm, entry.startTicks};
    };
    if (request.kind == AppKind::flatpak) {
        // Matching goes by installation folder and not by app id, so the user's copy and the
        // system's copy of one app are told apart.
        for (const platform::ProcEntry& entry : processes)
            if (flatpakAppOfExecutable(entry.comm) == request.path) found.ask << of(entry);
        found.all = found.ask;
        return found;
    }
    // The runtime is not asked: it serves the image's files to the app and ends after it.
    const platform::AppImageProcesses image = platform::appImageProcesses(request.path, processes);
    for (const platform::ProcEntry& entry : image.app)
        found.ask << of(entry);
    found.all = found.ask;
    for (const platform::ProcEntry& entry : image.runtimes)
        found.all << of(entry);
    return found;
}

namespace {

constexpr double flatpakTimeout = 600; // the administrator password prompt waits for the user

// flatpak uninstall for the app of the request; the failure message when it did not succeed.
std::optional<QString> uninstallFlatpak(const UninstallRequest& request) {
    const QString& name = request.name;
    const QString untouched = L(
        QStringLiteral("Flatpak이 「") + name +
            QStringLiteral("」을 제거하지 못했습니다. 파일은 건드리지 않았습니다."),
        localizedFormat(QStringLiteral("Flatpak could not uninstall \"%@\". No files were touched."), name));
    const QStringList arguments = platform::flatpakUninstallArguments(request.bid, request.systemWide);
    // flatpak is given the id and the scope, never the path. The path is tested all the same, so a
    // request whose parts do not belong together ends here, before a program is started.
    if (arguments.isEmpty() || !isRemovableFlatpak(request.path, request.bid, request.systemWide))
        return untouched;
    const QString program = platform::flatpakProgram();
    if (program.isEmpty())
        return L(
            QStringLiteral("Flatpak이 설치되어 있지 않아 「") + name +
                QStringLiteral("」을 제거할 수 없습니다. 파일은 건드리지 않았습니다."),
            localizedFormat(QStringLiteral("Flatpak is not installed here, so \"%@\" cannot be uninstalled. "
                                           "No files were touched."),
                            name));
    const RunResult result = run(program, arguments, flatpakTimeout);
    if (result.status == 0) return std::nullopt;
    // flatpak's own last line says why ("error: ..."), in its words.
    const QStringList lines =
        result.output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    // Splitting at a carriage return as well as a newline matters for output that rewrites its
    // line: "Working 10%\rerror: busy" gives "error: busy". No output, or a last line of blanks,
    // leaves the reason empty and the general message stands alone. The text is cut at 300
    // characters.
    const QString reason = lines.isEmpty() ? QString() : lines.last().trimmed().left(300);
    return reason.isEmpty() ? untouched : untouched + QLatin1Char('\n') + reason;
}

} // namespace

// Blocks its thread while it waits, for about waitSteps times stepMs: 20 steps of 250 ms make 5
// seconds, plus the time for reading the processes. Nothing is removed before the wait has ended
// with no process left.
UninstallOutcome performUninstall(const UninstallRequest& request, int waitSteps, int stepMs) {
    const QString& name = request.name;
    // Only this copy's processes: another copy with the same identifier keeps running.
    // Each look at /proc is kept until the next one: nothing running costs a single walk.
    const AppProcesses running = appProcesses(request);
    for (const BundleProcess& proc : running.ask)
        sendQuitRequest(proc.pid, proc.exe, proc.startTicks);
    QList<BundleProcess> remaining = running.all;
    // After quit requests the first look is stale, so a new one is taken at once, and an app that
    // quits quickly costs no sleep. If none was asked, the first look still holds; it may contain
    // an AppImage runtime, which is then waited for.
    if (!running.ask.isEmpty()) remaining = appProcesses(request).all;
    for (int step = 0; step < waitSteps && !remaining.isEmpty(); ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        remaining = appProcesses(request).all;
    }
    // Time is up and something still runs. No stronger means is tried here; the user is told to
    // quit the app, and no file has been touched yet.
    if (!remaining.isEmpty())
        return {false,
                L(QStringLiteral("「") + name +
                      QStringLiteral("」이 아직 실행 중이라 아무것도 지우지 않았습니다. 직접 종료한 뒤 다시 "
                                     "눌러 주세요."),
                  localizedFormat(QStringLiteral("\"%@\" is still running, so nothing was removed. Quit "
                                                 "it and try again."),
                                  name))};
    const bool flatpak = request.kind == AppKind::flatpak;
    if (flatpak) {
        if (const std::optional<QString> failure = uninstallFlatpak(request)) return {false, *failure};
    } else {
        const bool removable = request.kind == AppKind::appImage ? isRemovableAppImagePath(request.path)
                                                                 : isRemovableBundlePath(request.path);
        // The path is tested right before the move because the wait may have taken a while. A
        // refused path never reaches moveToTrash, and both cases share one message.
        if (!removable || !platform::moveToTrash(request.path).ok())
            return {
                false,
                L(QStringLiteral(
                      "앱을 휴지통으로 옮기지 못했습니다. 관리자 권한이 필요한 앱일 수 있습니다. "
                      "「폴더에서 보기」로 직접 옮겨 주세요. 설정 파일은 건드리지 않았습니다."),
                  QStringLiteral("Could not move the app to the Trash. It may need admin rights. Use \"Show "
                                 "in Folder\" to move it yourself. No settings files were touched."))};
    }
    // Counts only moves that were tried and failed. A picked path that isLeftoverOf no longer
    // confirms, for example because it is already gone, is passed over without being counted.
    int failures = 0;
    for (const LeftRec& rec : request.picked) {
        if (!isLeftoverOf(rec.path, request.kind, request.bid, request.path)) continue;
        if (!platform::moveToTrash(rec.path).ok()) ++failures;
    }
    QString message = flatpak
                          ? L(QStringLiteral("「") + name + QStringLiteral("」을 Flatpak으로 제거했습니다."),
                              localizedFormat(QStringLiteral("\"%@\" was uninstalled with Flatpak."), name))
                          : L(QStringLiteral("「") + name + QStringLiteral("」을 휴지통으로 옮겼습니다."),
                              localizedFormat(QStringLiteral("\"%@\" was moved to the Trash."), name));
    // A leftover that could not be moved adds a sentence but does not turn the outcome into a
    // failure, since the app itself is already gone.
    if (failures > 0)
        message += L(QStringLiteral(" 선택한 파일 중 ") + QString::number(failures) +
                         QStringLiteral("개는 옮기지 못했습니다(권한 문제)."),
                     localizedFormat(QStringLiteral(" %@ selected items could not be moved (permissions)."),
                                     QString::number(failures)));
    // The way back differs by kind: a Flatpak app never reaches the Trash and has to be installed
    // again, while its picked files can still be taken out.
    message +=
        flatpak
            ? L(QStringLiteral(
                    "\n앱을 되살리려면 다시 설치하세요. 선택한 파일은 휴지통에서 꺼낼 수 있습니다."),
                QStringLiteral("\nTo get the app back, install it again. Ticked files can be taken out of "
                               "the Trash."))
            : L(QStringLiteral("\n되돌리려면 휴지통에서 꺼내세요. 디스크 공간은 휴지통을 비워야 확보됩니다."),
                QStringLiteral("\nTo undo, take it out of the Trash. Disk space is freed once you empty the "
                               "Trash."));
    return {true, message};
}

QString uninstallConfirmTitle(const QString& name) {
    return L(QStringLiteral("「") + name + QStringLiteral("」을 삭제할까요?"),
             localizedFormat(QStringLiteral("Delete \"%@\"?"), name));
}

// systemWide matters only for a Flatpak app, where it adds the line about the password; other
// kinds ignore it. The placeholders are filled in order, count first and size second, so a changed
// text has to keep that order.
QString uninstallConfirmBody(qsizetype pickedCount, double totalBytes, AppKind kind, bool systemWide) {
    const QString count = QString::number(pickedCount);
    if (kind == AppKind::flatpak)
        return L(QStringLiteral("Flatpak으로 앱을 제거하고 선택한 파일 ") + count +
                     QStringLiteral("개를 휴지통으로 옮깁니다(약 ") + formatBytes(totalBytes) +
                     QStringLiteral(
                         ").\n앱 자체는 휴지통에 들어가지 않으니 되살리려면 다시 설치하세요. 구독은 "
                         "해지되지 않습니다."),
                 localizedFormat(
                     QStringLiteral("Flatpak uninstalls the app; %@ selected items go to the Trash (about "
                                    "%@).\nThe app itself does not go to the Trash: install it again to "
                                    "get it back. Subscriptions are not cancelled."),
                     count, formatBytes(totalBytes))) +
               (systemWide ? L(QStringLiteral("\n모든 사용자용으로 설치된 앱이라 관리자 암호를 물어봅니다."),
                               QStringLiteral("\nIt is installed for all users, so the system asks for an "
                                              "administrator password."))
                           : QString());
    // Bundles and AppImages share this text, as both are moved to the Trash and can be taken out
    // again.
    return L(
        QStringLiteral("앱과 선택한 파일 ") + count + QStringLiteral("개를 휴지통으로 옮깁니다(약 ") +
            formatBytes(totalBytes) +
            QStringLiteral(").\n휴지통에서 되돌릴 수 있습니다. 구독은 해지되지 않습니다."),
        localizedFormat(QStringLiteral("The app and %@ selected items go to the Trash (about %@).\nYou can "
                                       "undo from the Trash. Subscriptions are not cancelled."),
                        count, formatBytes(totalBytes)));
}

} // namespace kv
