#include "app/statusicon.h"

#include "core/text/text.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {
namespace {

// The drawing is laid out with y going up from the bottom edge; Qt's y goes down.
QPointF up(double x, double y) {
    return QPointF(x, gaugeSize - y);
}

constexpr double centreX = 11;
constexpr double centreY = 10.2;
constexpr double arcRadius = 5.6;

struct Arc {
    double start;
    double end;
};
constexpr Arc arcs[3] = {{146, 210}, {58, 122}, {-30, 34}};

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

} // namespace

double gaugeNeedleAngle(int level) {
    switch (std::clamp(level, 0, 2)) {
    case 0:
        return 162;
    case 1:
        return 90;
    default:
        return 18;
    }
}

QColor gaugeArcColor(int index) {
    switch (index) {
    case 0:
        return rgb(0.24, 0.9, 0.47);
    case 1:
        return rgb(1, 0.75, 0.16);
    default:
        return rgb(1, 0.3, 0.25);
    }
}

double gaugeArcAlpha(int index, int level) {
    return index == level ? 1.0 : 0.28;
}

QString gaugeBadgeText(const QString& title) {
    const QString t = title.trimmed();
    if (t.isEmpty()) return {};
    bool number = false;
    t.toLongLong(&number);
    if (number && t.size() <= 3) return t;
    if (number) return QStringLiteral("99+");
    return QStringLiteral("…");
}

void drawGauge(QPainter& p, int level) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Tile: inset by 1, corner radius 5.5, a gradient from the top to the bottom.
    const QRectF tile(1, 1, gaugeSize - 2, gaugeSize - 2);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, rgb(0.2, 0.23, 0.31));
    gradient.setColorAt(1, rgb(0.055, 0.065, 0.1));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(tile, 5.5, 5.5);

    // Arcs: counter-clockwise from start to end around the centre. QPainter's angles run
    // counter-clockwise on screen too, so they carry over unchanged.
    const QPointF centre = up(centreX, centreY);
    const QRectF arcBox(centre.x() - arcRadius, centre.y() - arcRadius, 2 * arcRadius, 2 * arcRadius);
    for (int i = 0; i < 3; ++i) {
        QColor c = gaugeArcColor(i);
        c.setAlphaF(float(gaugeArcAlpha(i, level)));
        QPen pen(c, 2.3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.arcMoveTo(arcBox, arcs[i].start);
        path.arcTo(arcBox, arcs[i].start, arcs[i].end - arcs[i].start);
        p.drawPath(path);
    }

    // Needle and hub in white.
    const double a = gaugeNeedleAngle(level) * std::numbers::pi / 180.0;
    QPen needle(Qt::white, 1.5);
    needle.setCapStyle(Qt::RoundCap);
    p.setPen(needle);
    p.drawLine(centre, up(centreX + 4.6 * std::cos(a), centreY + 4.6 * std::sin(a)));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9.3, gaugeSize - 8.5 - 3.4, 3.4, 3.4));
    p.restore();
}

namespace {

void drawBadge(QPainter& p, const QString& text) {
    if (text.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPointSizeF((text.size() > 1 ? 6.5 : 7.5) * 0.75); // pixels at the 96 dpi of an image
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const double h = 9.5;
    const double w = std::max(h, metrics.horizontalAdvance(text) + 3.5);
    // Bottom right corner, below the arcs, so the level and the needle stay readable; inset by
    // half the outline so the outline is not cut at the image's edge.
    const QRectF pill(gaugeSize - w - 0.5, gaugeSize - h - 0.5, w, h);
    p.setPen(QPen(rgb(0.055, 0.065, 0.1), 1));
    p.setBrush(rgb(0.2, 0.52, 1));
    p.drawRoundedRect(pill, h / 2, h / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

QImage gaugeImage(int level, const QString& title, qreal scale) {
    const int side = static_cast<int>(std::ceil(gaugeSize * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    drawGauge(p, level);
    drawBadge(p, gaugeBadgeText(title));
    p.end();
    return image;
}

QIcon gaugeIcon(int level, const QString& title) {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap = QPixmap::fromImage(gaugeImage(level, title, scale));
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString statusToolTip(int score) {
    const QString n = QString::number(score);
    if (isKorean()) return QStringLiteral("메모리 쾌적 점수 ") + n + QStringLiteral("/100");
    return localizedFormat(QStringLiteral("Memory comfort score %@/100"), n);
}

} // namespace kv
