/*
 * Turns the processes of a snapshot into a list of memory users, each under a label a user would
 * recognise. ownRuleLabel is asked first and wins; otherwise the classification from
 * classifyProcess gives a group title or the program's display name. Both culprits and
 * CountedLabels get their labels from counted, so a process is named alike in the list and in a
 * single lookup, and both keep results by programKey. Labels are plain strings compared for
 * equality, also when culpritTip picks its advice, so the small label functions hold the one
 * spelling of each.
 */
#include "core/culprits.h"

#include "core/globals.h"
#include "core/groups.h"
#include "core/levels.h"

#include <algorithm>

namespace kv {
namespace {

// Functions rather than globals: the fixed lists may be reached before this file's globals exist.
QString cursorLabel() {
    return QStringLiteral("Cursor");
}
QString vsCodeLabel() {
    return QStringLiteral("VS Code");
}
QString codexLabel() {
    return QStringLiteral("Codex");
}
QString claudeCodeLabel() {
    return QStringLiteral("Claude Code");
}
QString dockerLabel() {
    return QStringLiteral("Docker");
}
QString devServerLabel() {
    return QStringLiteral("개발 서버(node)");
}
QString nodeLabel() {
    return QStringLiteral("node 프로세스");
}

// A group's culprit label is its row title, except that the build tools go without their list.
QString groupCulpritLabel(Group group) {
    if (group == Group::devtools) return QStringLiteral("빌드·시험 도구");
    return groupRowTitle(group);
}

// The culprits named by their own rules, before the process groups are asked.
std::optional<QString> ownRuleLabel(const QString& comm, const QString& args, const QString& appUnit) {
    // The first matching rule wins, so the order below decides between labels.
    const QString name = lastPathComponent(comm);
    if (name == u"Cursor" || isInPlace(QStringLiteral("cursor"), comm, name, appUnit)) return cursorLabel();
    if (name.startsWith(u"Code Helper") || isInPlace(QStringLiteral("vscode"), comm, name, appUnit))
        return vsCodeLabel();
    if (name == u"codex" || isInPlace(QStringLiteral("codex"), comm, name, appUnit)) return codexLabel();
    // Must stand before the node rule: node running a script under @anthropic-ai/claude-code is
    // then labelled Claude Code and not as a node process.
    if (name == u"claude" || args.contains(u"@anthropic-ai/claude-code") || args.contains(u"/claude-code/"))
        return claudeCodeLabel();
    if (name.startsWith(u"com.docker") || isInPlace(QStringLiteral("docker"), comm, name, appUnit))
        return dockerLabel();
    if (name == u"node" || name == u"bun" || name == u"deno")
        return isDevServer(args) ? devServerLabel() : nodeLabel();
    return std::nullopt;
}

// Only Group::other carries a name in its classification; for the other groups c.name is empty and
// the label comes from the group.
QString labelOfClass(const Classification& c) {
    return c.group == Group::other ? c.name : groupCulpritLabel(c.group);
}

const QSet<QString>& knownLabelSet() {
    // Taking begin and end from two calls works only because the list function returns a reference
    // to one static list.
    static const QSet<QString> set(knownCulpritLabels().cbegin(), knownCulpritLabels().cend());
    return set;
}

const QSet<QString>& appPathLabelSet() {
    static const QSet<QString> set(appPathLabels().cbegin(), appPathLabels().cend());
    return set;
}

const QSet<QString>& friendlyLabelSet() {
    static const QSet<QString> set = [] {
        QSet<QString> labels;
        // Iterating a QHash yields its values, so the set holds the readable names and not the
        // process names they stand for.
        for (const QString& label : friendlyProcessNames())
            labels.insert(label);
        return labels;
    }();
    return set;
}

} // namespace

const QStringList& devServerMarkers() {
    // The space in "tsx " keeps a command line that merely ends in a file such as App.tsx from
    // matching.
    static const QStringList markers{
        QStringLiteral("vite"),    QStringLiteral("next dev"),    QStringLiteral("next-server"),
        QStringLiteral("webpack"), QStringLiteral("nodemon"),     QStringLiteral("ts-node"),
        QStringLiteral("tsx "),    QStringLiteral("npm run dev"), QStringLiteral("react-scripts"),
        QStringLiteral("expo"),    QStringLiteral("metro"),       QStringLiteral("astro dev"),
        QStringLiteral("nuxt"),
    };
    return markers;
}

const QStringList& knownCulpritLabels() {
    static const QStringList labels{cursorLabel(), vsCodeLabel(),    codexLabel(), claudeCodeLabel(),
                                    dockerLabel(), devServerLabel(), nodeLabel()};
    return labels;
}

// For these labels the label alone lets culprits record an app path. Claude Code and the two node
// labels must meet another of its conditions.
const QStringList& appPathLabels() {
    static const QStringList labels{cursorLabel(), vsCodeLabel(), codexLabel(), dockerLabel()};
    return labels;
}

bool isDevServer(const QString& args) {
    const QStringList& markers = devServerMarkers();
    return std::any_of(markers.cbegin(), markers.cend(),
                       [&args](const QString& marker) { return args.contains(marker); });
}

// Unlike counted, this never answers with the background programs' label: an unnamed program keeps
// its own name here.
QString culpritName(const QString& comm, const QString& args, const QString& appUnit) {
    if (auto label = ownRuleLabel(comm, args, appUnit)) return *label;
    return labelOfClass(classifyProcess(comm, args, appUnit));
}

namespace {

struct Counted {
    Classification c;
    QString label;
    QString appPath; // the app bundle or installed app's folder; empty outside any app
};

// A label escapes the background lump through an app path, a process group, a known or friendly
// label, or isWebContentOrVM. A program foo that meets none of these is counted under
// backgroundProgramsLabel.
Counted counted(const ProcInfo& proc) {
    Counted r;
    r.c = classifyProcess(proc.comm, proc.args, proc.appUnit);
    r.label = ownRuleLabel(proc.comm, proc.args, proc.appUnit).value_or(labelOfClass(r.c));
    r.appPath = appPathOf(proc.comm, proc.appUnit);
    // An unnamed program outside any app joins the background lump.
    if (r.appPath.isEmpty() && r.c.group == Group::other && !knownLabelSet().contains(r.label) &&
        !friendlyLabelSet().contains(r.label) && !isWebContentOrVM(r.label))
        r.label = backgroundProgramsLabel;
    return r;
}

} // namespace

QString CountedLabels::operator()(const ProcInfo& proc) {
    // The key holds the three fields counted reads, so a stored label fits every process with that
    // key. Entries are not refreshed during the object's life.
    const QString key = programKey(proc);
    auto it = byProgram_.constFind(key);
    if (it == byProgram_.constEnd()) it = byProgram_.insert(key, counted(proc).label);
    return *it;
}

CulpritList culprits(const Snapshot& snapshot) {
    CulpritList result;
    QHash<QString, qsizetype> index; // label -> position in result.list
    QHash<QString, Counted> byProgram;
    for (const ProcInfo& proc : snapshot.procs) {
        const QString key = programKey(proc);
        auto known = byProgram.constFind(key);
        if (known == byProgram.constEnd()) known = byProgram.insert(key, counted(proc));
        // These names refer into the hash entry, which stays put until the next insertion, in a
        // later pass of the loop.
        const auto& [c, label, appPath] = *known;
        if (!appPath.isEmpty() && !result.appPaths.contains(label)) {
            // The path is kept only where the label stands for the app itself. A node binary
            // inside Foo.app has the class name Foo but the node label, so Foo's path is not
            // attached to the node row.
            const bool named = (c.group == Group::other && c.name == label) || c.group == Group::chrome ||
                               c.group == Group::claude || appPathLabelSet().contains(label);
            if (named) // the outermost app bundle, or the app's install folder
                result.appPaths.insert(label, appPath);
        }
        auto it = index.constFind(label);
        if (it == index.constEnd()) {
            // Positions are stored instead of pointers because append may move the list's
            // elements.
            it = index.insert(label, result.list.size());
            result.list.append(Culprit{label, 0, 0});
        }
        Culprit& culprit = result.list[*it];
        culprit.bytes += proc.memBytes();
        culprit.count += 1;
    }
    // Sorting comes last because it makes the positions in index stale. Being stable, it leaves
    // labels of equal size in first-seen order.
    std::stable_sort(result.list.begin(), result.list.end(),
                     [](const Culprit& a, const Culprit& b) { return a.bytes > b.bytes; });
    return result;
}

QString culpritTip(const QString& label) {
    if (label == cursorLabel() || label == vsCodeLabel())
        return QStringLiteral("쓰지 않는 창과 확장 기능 호스트를 닫기");
    if (label == codexLabel() || label == claudeCodeLabel()) return QStringLiteral("끝난 세션 창을 닫기");
    if (label == devServerLabel() || label == nodeLabel())
        return QStringLiteral("안 쓰는 개발 서버를 끄기(터미널에서 Ctrl+C)");
    if (label == dockerLabel()) return QStringLiteral("안 쓰는 컨테이너를 멈추기(Docker 앱 › Containers)");
    return label + QStringLiteral(" 을(를) 안 쓰면 닫기");
}

} // namespace kv
