#pragma once
// The status menu as data: what rebuildMenu puts into it, in order. The tray's QMenu is made from
// it and the --menu mode prints it, so the menu's contents need no display.
#include "core/types.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

enum class MenuCommand { none, showDashboard, clean, openGuide, openSettings, quit };

struct MenuEntry {
    enum Kind { header, textRow, separator, command };
    Kind kind = command;
    QString title;          // empty for the header and the text rows, which only show a view
    int score = 0;          // header: the comfort score
    QString text;           // text row: its text
    bool secondary = false; // text row: the dimmer advice style
    MenuCommand action = MenuCommand::none;
    int tag = 0; // the action code clean: reads
    QString key; // the key equivalent with the platform's command key ("o", ",")
    QList<MenuEntry> submenu;
};

struct MenuModel {
    QList<MenuEntry> entries;
};

// The first culprit that is neither web content, a virtual machine nor background programs.
std::optional<Culprit> biggestUser(const QList<Culprit>& culprits);

// The status menu for a snapshot: the score header, the biggest user, one piece of advice and
// the commands, texts in the UI language.
MenuModel menuModel(const Snapshot& snapshot);

// One line per item: indent plus "————" for a separator, else plus the title (a view item gives
// the indent alone); a submenu's items follow their item six spaces deeper.
QStringList menuLines(const QList<MenuEntry>& entries, const QString& indent = {});
// menuLines written to standard output.
void printMenu(const MenuModel& model, const QString& indent = {});

// The score bar's geometry and colour: red below 40, amber below 70, green from 70; the fill is
// w × score / 100 with the score raised to 4 and capped at 100, and never narrower than h.
double scoreBarFillWidth(int score, double h, double w);
struct Rgb {
    double r, g, b;
    bool operator==(const Rgb&) const = default;
};
Rgb scoreBarColor(int score);

} // namespace kv
