/*
 * Builds the status menu as plain data from one snapshot, so the same model can be shown or
 * printed. menuModel derives the score, the largest app and the tip, then appends the entries in
 * display order. menuLines flattens entries to text, and printMenu writes that to stdout. The two
 * score bar functions at the end turn a score into a width and a colour.
 */
#include "app/menumodel.h"

#include "core/culprits.h"
#include "core/globals.h"
#include "core/grouptexts.h"
#include "core/levels.h"
#include "core/snapshot.h"
#include "core/text/text.h"

#include <algorithm>
#include <cstdio>

namespace kv {

// Takes the first entry that is neither web content, a VM nor the background programs label, so
// the result is the biggest only if the list comes largest first.
std::optional<Culprit> biggestUser(const QList<Culprit>& culprits) {
    for (const Culprit& c : culprits)
        if (!isWebContentOrVM(c.name) && c.name != backgroundProgramsLabel) return c;
    return std::nullopt;
}

namespace {

MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::separator;
    return e;
}

MenuEntry command(const QString& title, MenuCommand action, int tag = 0, const QString& key = {}) {
    MenuEntry e;
    e.kind = MenuEntry::command;
    e.title = title;
    e.action = action;
    e.tag = tag;
    e.key = key;
    return e;
}

MenuEntry textRow(const QString& text, bool secondary) {
    MenuEntry e;
    e.kind = MenuEntry::textRow;
    e.text = text;
    e.secondary = secondary;
    return e;
}

} // namespace

MenuModel menuModel(const Snapshot& s) {
    const double physical = physicalMemory();
    const std::optional<Culprit> biggest = biggestUser(culprits(s).list);
    const int score = comfortScore(s.kernel, s.freePct, s.swapoutRecent, s.compressed, physical, s.swapUsed);
    // The memory level serves only to choose the tip below.
    const Level mem = pressureLevel(s.kernel, s.swapoutRecent);
    const QString ellipsis = QStringLiteral("…");

    MenuModel m;
    MenuEntry header;
    header.kind = MenuEntry::header;
    header.score = score;
    m.entries.append(header);
    // With no candidate left, the line is built from an empty name and 0 bytes.
    m.entries.append(
        textRow(largestAppLine(biggest ? biggest->name : QString(), biggest ? biggest->bytes : 0), false));
    m.entries.append(textRow(dontTip(menuTipIndex(mem, s.kernel, s.swapUsed, physical, s.disk)), true));
    m.entries.append(separator());
    m.entries.append(
        command(uiText(QStringLiteral("menu.open")), MenuCommand::showDashboard, 0, QStringLiteral("o")));
    m.entries.append(command(uiText(QStringLiteral("action.free")) + ellipsis, MenuCommand::clean, 9));
    m.entries.append(separator());
    m.entries.append(command(uiText(QStringLiteral("nav.guide")) + ellipsis, MenuCommand::openGuide));
    m.entries.append(
        command(uiText(QStringLiteral("menu.settings")), MenuCommand::openSettings, 0, QStringLiteral(",")));
    m.entries.append(command(uiText(QStringLiteral("menu.quit")), MenuCommand::quit));
    return m;
}

QStringList menuLines(const QList<MenuEntry>& entries, const QString& indent) {
    QStringList lines;
    for (const MenuEntry& e : entries) {
        // The header and text rows set no title, so each prints as its indent alone.
        lines.append(indent + (e.kind == MenuEntry::separator ? QStringLiteral("————") : e.title));
        // A submenu follows its parent entry, six spaces deeper per level.
        if (!e.submenu.isEmpty()) lines.append(menuLines(e.submenu, indent + QStringLiteral("      ")));
    }
    return lines;
}

void printMenu(const MenuModel& model, const QString& indent) {
    for (const QString& line : menuLines(model.entries, indent)) {
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

double scoreBarFillWidth(int score, double h, double w) {
    // With w 200 and h 10, a score of 50 fills 100; a score of 0 counts as 4, gives 8 and is
    // raised to 10, so the fill is never narrower than h.
    const int s = std::min(std::max(score, 4), 100);
    return std::max(w * s / 100.0, h);
}

// Red up to 39, amber from 40 to 69, green from 70.
Rgb scoreBarColor(int score) {
    if (score < 40) return {1, 0.27, 0.23};
    if (score < 70) return {1, 0.76, 0.1};
    return {0.2, 0.84, 0.4};
}

} // namespace kv
