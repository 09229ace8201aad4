#pragma once
// The status item's picture: a small gauge of the memory level on a dark tile, drawn with QPainter
// in a 22 x 22 square. A tray has no title beside its icon, so the title (the number of waiting
// build-queue jobs, or the calculating note) is drawn on the icon as a badge.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;

namespace kv {

inline constexpr int gaugeSize = 22;

// The needle's angle in degrees, counter-clockwise from the positive x axis, for a level clamped
// to 0...2: 162 green, 90 yellow, 18 red.
double gaugeNeedleAngle(int level);
// The colours of the three arcs (green, amber, red) and the alpha each is stroked with: full for
// the arc of the level, faint for the others (all faint for a level outside 0...2).
QColor gaugeArcColor(int index);
double gaugeArcAlpha(int index, int level);

// What the badge shows for a title: the waiting count as written, "…" for any other text that is
// too long for the icon, nothing for an empty title.
QString gaugeBadgeText(const QString& title);

// Draws the gauge into the 22 x 22 square at the painter's origin (the painter may be scaled).
void drawGauge(QPainter& painter, int level);
// The gauge with the badge of title on it, at scale pixels per point.
QImage gaugeImage(int level, const QString& title, qreal scale = 1);
// The same at the sizes a tray asks for.
QIcon gaugeIcon(int level, const QString& title);

// The tooltip: the comfort score in the UI language.
QString statusToolTip(int score);

} // namespace kv
