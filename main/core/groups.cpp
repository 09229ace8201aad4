/*
 * Sorts processes into program groups, finds their readable names and app folders, and sums their
 * memory into rows. classifyProcess tries name, command line and path rules in a fixed order and
 * falls back to Group::other with a display name. The path rules for installed apps come from one
 * table, read through isInPlace, which looks up the desktop's installed app only when the path and
 * name have not matched. groupRows runs the classification once for each distinct programKey and
 * adds up the results.
 */
#include "core/groups.h"

#include "platform/apps.h"

#include <algorithm>
#include <array>

namespace kv {

// Trailing slashes are ignored: "/usr/bin/" gives "bin", while "/" and "//" give "/". A path
// without a slash comes back whole, and an empty one stays empty.
QString lastPathComponent(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    if (end == 1 && path[0] == u'/') return QStringLiteral("/");
    const QStringView trimmed = QStringView(path).left(end);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return (slash < 0 ? trimmed : trimmed.mid(slash + 1)).toString();
}

const QSet<QString>& devToolNames() {
    static const QSet<QString> names{
        QStringLiteral("xcodebuild"),       QStringLiteral("xctest"),
        QStringLiteral("swift-build"),      QStringLiteral("swift-test"),
        QStringLiteral("swift-package"),    QStringLiteral("swift-frontend"),
        QStringLiteral("swiftc"),           QStringLiteral("swift-driver"),
        QStringLiteral("sourcekit-lsp"),    QStringLiteral("SourceKitService"),
        QStringLiteral("XCBBuildService"),  QStringLiteral("SWBBuildService"),
        QStringLiteral("swift-build-tool"), QStringLiteral("swift-autolink-extract"),
    };
    return names;
}

// Every name here is also in devToolNames, so these processes are classified as build tools too. A
// name added here alone would not be.
const QSet<QString>& idleToolNames() {
    static const QSet<QString> names{
        QStringLiteral("xctest"),     QStringLiteral("xcodebuild"),    QStringLiteral("swift-build"),
        QStringLiteral("swift-test"), QStringLiteral("sourcekit-lsp"), QStringLiteral("SourceKitService"),
    };
    return names;
}

// The keys are names as appDisplayName leaves them, without folder or .xpc suffix. The values also
// serve culprits, which keeps programs with these labels out of the background lump.
const QHash<QString, QString>& friendlyProcessNames() {
    static const QHash<QString, QString> labels{
        {QStringLiteral("com.apple.WebKit.WebContent"),
         QStringLiteral("웹 화면 처리(WebKit — 사파리·여러 앱 안의 웹 화면)")},
        {QStringLiteral("com.apple.Virtualization.VirtualMachine"),
         QStringLiteral("가상 머신(Virtualization)")},
        {QStringLiteral("com.apple.WebKit.GPU"), QStringLiteral("웹 화면 그래픽(WebKit)")},
        {QStringLiteral("com.apple.WebKit.Networking"), QStringLiteral("웹 화면 통신(WebKit)")},
        {QStringLiteral("mdworker_shared"), QStringLiteral("스팟라이트 색인(mdworker)")},
        {QStringLiteral("kernel_task"), QStringLiteral("커널(kernel_task)")},
    };
    return labels;
}

const QList<InstallPlace>& installPlaces() {
    // Paths are fragments found anywhere in the executable's path, while linuxNames must equal its
    // last component. The closing slash in "/opt/google/chrome/" keeps it from matching the
    // chrome-beta folder, which is why each channel has its own entry.
    static const QList<InstallPlace> places{
        // Google Chrome only: Chromium is an app of its own name.
        {QStringLiteral("chrome"),
         {QStringLiteral("Google Chrome")},
         {QStringLiteral("/opt/google/chrome/"), QStringLiteral("/opt/google/chrome-beta/"),
          QStringLiteral("/opt/google/chrome-unstable/"), QStringLiteral("/com.google.Chrome/")},
         {QStringLiteral("Google Chrome")},
         {}},
        // The emulator runs from the SDK's emulator folder on both systems.
        {QStringLiteral("android"),
         {QStringLiteral("/emulator/"), QStringLiteral("netsimd")},
         {QStringLiteral("/Android/Sdk/emulator/"), QStringLiteral("/android-sdk/emulator/")},
         {},
         {}},
        {QStringLiteral("claude"), {QStringLiteral("/Claude.app/")}, {}, {QStringLiteral("Claude")}, {}},
        {QStringLiteral("docker"),
         {QStringLiteral("/Docker.app/"), QStringLiteral("com.docker")},
         {QStringLiteral("/opt/docker-desktop/")},
         {QStringLiteral("Docker Desktop")},
         {QStringLiteral("dockerd"), QStringLiteral("containerd"), QStringLiteral("docker-proxy"),
          QStringLiteral("containerd-shim-runc-v2"), QStringLiteral("docker-init")}},
        {QStringLiteral("vscode"),
         {QStringLiteral("/Visual Studio Code.app/")},
         {QStringLiteral("/usr/share/code/"), QStringLiteral("/snap/code/"),
          QStringLiteral("/opt/visual-studio-code/")},
         {QStringLiteral("Visual Studio Code")},
         {}},
        {QStringLiteral("cursor"),
         {QStringLiteral("/Cursor.app/")},
         {QStringLiteral("/opt/cursor/")},
         {QStringLiteral("Cursor")},
         {}},
        {QStringLiteral("codex"), {QStringLiteral("/Codex.app/")}, {}, {QStringLiteral("Codex")}, {}},
    };
    return places;
}

bool isInPlace(const QString& key, const QString& comm, const QString& name, const QString& appUnit) {
    for (const InstallPlace& place : installPlaces()) {
        // Only the entry with this key is consulted, and a key that is not in the table gives
        // false.
        if (place.key != key) continue;
        const auto inComm = [&comm](const QString& fragment) { return comm.contains(fragment); };
        if (std::any_of(place.macPaths.cbegin(), place.macPaths.cend(), inComm) ||
            std::any_of(place.linuxPaths.cbegin(), place.linuxPaths.cend(), inComm) ||
            place.linuxNames.contains(name))
            return true;
        // Without app names to compare, as for "android", the desktop lookup could not change the
        // answer, so it is skipped.
        if (place.linuxApps.isEmpty()) return false;
        const std::optional<InstalledApp> app = installedAppOf(comm, appUnit);
        return app && place.linuxApps.contains(app->name);
    }
    return false;
}

std::optional<InstalledApp> installedAppOf(const QString& comm, const QString& appUnit) {
    if (comm.contains(u".app/")) return std::nullopt;
    std::optional<platform::DesktopApp> app = platform::appForExecutable(comm);
    if (!app) app = platform::appForUnit(appUnit);
    if (!app) return std::nullopt;
    return InstalledApp{app->name, app->folder};
}

QString appPathOf(const QString& comm, const QString& appUnit) {
    // The first ".app/" is the outermost bundle:
    // /Applications/A.app/Contents/B.app/Contents/MacOS/b gives /Applications/A.app.
    const qsizetype appEnd = comm.indexOf(u".app/");
    if (appEnd >= 0) return comm.left(appEnd) + QStringLiteral(".app");
    const std::optional<InstalledApp> app = installedAppOf(comm, appUnit);
    return app ? app->folder : QString();
}

// The range check relies on simulator being the first enumerator and other the last, with no gaps
// between them.
std::optional<Group> groupFromRaw(int raw) {
    if (raw < int(Group::simulator) || raw > int(Group::other)) return std::nullopt;
    return Group(raw);
}

QString groupRowTitle(Group group) {
    switch (group) {
    case Group::simulator:
        return QStringLiteral("iOS 시뮬레이터");
    case Group::android:
        return QStringLiteral("안드로이드 에뮬레이터");
    case Group::devtools:
        return QStringLiteral("빌드·시험 도구 (xcodebuild·xctest·swift·SourceKit)");
    case Group::gradle:
        return QStringLiteral("Gradle 데몬");
    case Group::chrome:
        return QStringLiteral("크롬");
    case Group::claude:
        return QStringLiteral("Claude 앱");
    case Group::other:
        break;
    }
    return QString();
}

QString appDisplayName(const QString& comm, const QString& appUnit) {
    const QList<QStringView> pieces = QStringView(comm).split(u'/', Qt::SkipEmptyParts);
    QString name;
    const auto firstWithSuffix = [&pieces](QStringView suffix) -> std::optional<QString> {
        for (const QStringView piece : pieces)
            if (piece.endsWith(suffix)) return piece.chopped(suffix.size()).toString();
        return std::nullopt;
    };
    if (auto app = firstWithSuffix(u".app"))
        name = *app;
    else if (auto installed = installedAppOf(comm, appUnit))
        name = installed->name;
    else if (auto xpc = firstWithSuffix(u".xpc"))
        name = *xpc;
    else
        name = lastPathComponent(comm);
    return friendlyProcessNames().value(name, name);
}

QString programKey(const ProcInfo& proc) {
    // The NUL characters keep the fields apart: without them "ab" with "c" and "a" with "bc" would
    // share a key. If classification starts to read another field, it must be added here.
    return proc.comm + QChar(u'\0') + proc.args + QChar(u'\0') + proc.appUnit;
}

// These daemons run inside a Java process, so the executable's name does not tell them apart; the
// class name in the command line does.
bool isGradleCommandLine(const QString& args) {
    return args.contains(u"GradleDaemon") || args.contains(u"KotlinCompileDaemon") ||
           args.contains(u"GradleWrapperMain");
}

Classification classifyProcess(const QString& comm, const QString& args, const QString& appUnit) {
    const QString name = lastPathComponent(comm);
    // The first match wins. An xctest whose path contains CoreSimulator therefore counts as a
    // build tool, not as part of the simulator.
    if (devToolNames().contains(name)) return {Group::devtools, {}};
    if (isGradleCommandLine(args)) return {Group::gradle, {}};
    if (comm.contains(u"CoreSimulator") || comm.contains(u"Simulator.app") || name.startsWith(u"launchd_sim"))
        return {Group::simulator, {}};
    if (name.startsWith(u"qemu-system") || name.startsWith(u"emulator") ||
        isInPlace(QStringLiteral("android"), comm, name, appUnit))
        return {Group::android, {}};
    if (isInPlace(QStringLiteral("chrome"), comm, name, appUnit)) return {Group::chrome, {}};
    // The table's fragment "/Claude.app/" needs something after the bundle name, so a path that
    // ends at the bundle itself is tested separately.
    if (comm.endsWith(u"/Claude.app") || isInPlace(QStringLiteral("claude"), comm, name, appUnit))
        return {Group::claude, {}};
    return {Group::other, appDisplayName(comm, appUnit)};
}

QList<GroupRow> groupRows(const QList<ProcInfo>& procs, int otherCount) {
    // One slot for each group before Group::other, indexed by the enumerator's value. A new group
    // there needs a larger array.
    std::array<GroupRow, 6> groups{};
    // Other programs by display name, in first-seen order so equal sizes come out stably.
    QHash<QString, qsizetype> otherIndex;
    QList<GroupRow> others;
    // Processes of one program (a browser's helpers, a pool of workers) are classified once.
    QHash<QString, Classification> byProgram;
    for (const ProcInfo& proc : procs) {
        const QString key = programKey(proc);
        auto known = byProgram.constFind(key);
        if (known == byProgram.constEnd())
            known = byProgram.insert(key, classifyProcess(proc.comm, proc.args, proc.appUnit));
        const Classification& c = *known;
        // The pointer is used only within this pass, since a later append to others may move its
        // rows.
        GroupRow* row = nullptr;
        if (c.group == Group::other) {
            auto it = otherIndex.constFind(c.name);
            if (it == otherIndex.constEnd()) {
                it = otherIndex.insert(c.name, others.size());
                others.append(GroupRow{c.name, 0, 0});
            }
            row = &others[*it];
        } else {
            row = &groups[size_t(c.group)];
        }
        row->bytes += proc.memBytes();
        row->count += 1;
    }

    QList<GroupRow> rows;
    // Group rows keep the enumerators' order whatever their size, and a group without processes
    // gets no row.
    for (int raw = 0; raw < int(Group::other); ++raw) {
        if (groups[size_t(raw)].count == 0) continue;
        GroupRow row = groups[size_t(raw)];
        row.title = groupRowTitle(Group(raw));
        rows.append(row);
    }
    // Sorted only after the counting loop, because otherIndex holds positions in the unsorted
    // list.
    std::stable_sort(others.begin(), others.end(),
                     [](const GroupRow& a, const GroupRow& b) { return a.bytes > b.bytes; });
    // A negative otherCount counts as zero. With the default of 5, eight other programs give the
    // five largest and three give all three; programs beyond the limit are left out, not summed
    // into a row.
    const qsizetype listed = std::min<qsizetype>(std::max(otherCount, 0), others.size());
    rows.append(others.mid(0, listed));
    return rows;
}

} // namespace kv
