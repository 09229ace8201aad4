/*
 * Paints a score as a 270 degree dial with its number and a verdict in the middle. A new score
 * sets a start and an end for the arc's length and colour, and the animation moves progress_ from
 * 0 to 1 between them, repainting at each step. The number and words come straight from score_ and
 * change at once, while the arc and the tint slide. A hidden gauge skips the animation and takes
 * its final state directly.
 */
#include "dashboard/scoregauge.h"

#include "core/text/text.h"
#include "dashboard/style.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// Trim positions run clockwise from the circle's rightmost point; the whole ring is turned by
// 135 degrees so that 0 lies at the lower left and 0.75 at the lower right.
constexpr qreal ringTurn = 135.0;

// Both ends are trim positions, fractions of the full circle, so the dial's own end is 0.75 and
// not 1.
struct Band {
    qreal from, to;
    QColor color;
};

// For 0 to 0.75 the start is -135 degrees, at the lower left, and the span -270 degrees, which
// runs clockwise over the top to the lower right. Both are negative because QPainter's positive
// angles go the other way.
void strokeTrim(QPainter& painter, const QRectF& circle, qreal from, qreal to) {
    // QPainter counts angles counter-clockwise in sixteenths of a degree.
    const int start = qRound(-(ringTurn + from * 360.0) * 16.0);
    const int span = qRound(-(to - from) * 360.0 * 16.0);
    painter.drawArc(circle, start, span);
}

// The round cap reaches half the pen's width past each end of an arc, so strokes look longer than
// their trim positions.
QPen ringPen(const QColor& color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

ScoreGauge::ScoreGauge(QWidget* parent) : QWidget(parent) {
    fromColor_ = toColor_ = color(score_);
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    anim_.setDuration(600);
    anim_.setEasingCurve(ui::easeOut());
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The widget is not visible yet, so setScore puts the arc at its place without animating.
ScoreGauge::ScoreGauge(int score, bool reboot, QWidget* parent) : ScoreGauge(parent) {
    setScore(score);
    setReboot(reboot);
}

// Scores outside the range are held at the ends: 120 gives 1.0 and -5 gives 0.0.
qreal ScoreGauge::fractionOf(int score) {
    return std::clamp(score, 0, 100) / 100.0;
}

// Checked from the top down, so the first limit reached wins: 55 is fair, 54 a bit sluggish. Each
// colour of color() covers two of these labels, so the limits at 70 and 40 must stay the same in
// both.
QString ScoreGauge::bandLabel(int score) {
    if (score >= 90) return L(QStringLiteral("매우 쾌적"), QStringLiteral("Very comfortable"));
    if (score >= 70) return L(QStringLiteral("쾌적"), QStringLiteral("Comfortable"));
    if (score >= 55) return L(QStringLiteral("보통"), QStringLiteral("Fair"));
    if (score >= 40) return L(QStringLiteral("다소 답답"), QStringLiteral("A bit sluggish"));
    if (score >= 20) return L(QStringLiteral("답답"), QStringLiteral("Sluggish"));
    return L(QStringLiteral("매우 답답"), QStringLiteral("Very sluggish"));
}

QColor ScoreGauge::color(int score) {
    if (score >= 70) return ui::green();
    if (score >= 40) return ui::orange();
    return ui::red();
}

// Halfway from 0.4 to 0.8 this gives 0.6.
qreal ScoreGauge::shownFraction() const {
    return fromFraction_ + (toFraction_ - fromFraction_) * progress_;
}

QColor ScoreGauge::shownColor() const {
    return ui::mix(fromColor_, toColor_, progress_);
}

void ScoreGauge::setScore(int score) {
    // Setting the same score again leaves a running animation alone.
    if (score == score_) return;
    // Read before the targets change, as both depend on them. Halfway from 0.2 to 0.6 the arc
    // stands at 0.4; a new score of 80 then runs from 0.4 to 0.8.
    const qreal nowFraction = shownFraction();
    const QColor nowColor = shownColor();
    score_ = score;
    toFraction_ = fractionOf(score);
    toColor_ = color(score);
    anim_.stop();
    if (isVisible()) {
        // From wherever the arc is now, so a change in mid-flight does not jump.
        fromFraction_ = nowFraction;
        fromColor_ = nowColor;
        progress_ = 0;
        anim_.start();
    } else {
        // With start and end equal, the arc is at its target whatever progress_ says.
        fromFraction_ = toFraction_;
        fromColor_ = toColor_;
        progress_ = 1;
    }
    update();
}

void ScoreGauge::setReboot(bool reboot) {
    if (reboot == reboot_) return;
    reboot_ = reboot;
    update();
}

void ScoreGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The dial sits below the top margin; the ring opens at the bottom, so no margin is kept there.
    const qreal side = std::max<qreal>(0, std::min<qreal>(width() - 2 * outset, height() - outset));
    // With an outset of 20, a 240 by 220 widget has a side of 200 and its centre at 120, 120.
    const QPointF c(width() / 2.0, outset + side / 2);
    const qreal radius = side / 2;
    const QRectF circle(c.x() - radius, c.y() - radius, side, side);
    const qreal f = shownFraction();
    const QColor tint = shownColor();

    // 1. The three faint bands: scores 0-40, 40-70, 70-100 with a small gap between them.
    const Band bands[] = {{0.008, 0.292, ui::withAlpha(ui::red(), 0.18)},
                          {0.308, 0.517, ui::withAlpha(ui::orange(), 0.18)},
                          {0.533, 0.742, ui::withAlpha(ui::green(), 0.18)}};
    // A score takes up 0.0075 of the circle per point, and each band end is pulled in by 0.008.
    // Score 40 lies at 0.30, so red stops at 0.292 and orange starts at 0.308; 70 lies at 0.525,
    // which gives 0.517 and 0.533.
    for (const Band& band : bands) {
        painter.setPen(ringPen(band.color, lw));
        strokeTrim(painter, circle, band.from, band.to);
    }

    // 2. The value arc, never shorter than a stub, over a soft glow of its own colour.
    const qreal end = std::max(0.75 * f, 0.004);
    constexpr int glowSteps = 8;
    constexpr qreal glowRadius = 11;
    // From the widest and faintest stroke inwards: the first reaches 11 pixels beyond the arc at
    // an opacity of about 0.014, the last 1.4 pixels at 0.11. They overlap, so the glow grows
    // denser towards the arc.
    for (int i = glowSteps; i >= 1; --i) {
        const qreal spread = glowRadius * i / glowSteps;
        painter.setPen(ringPen(ui::withAlpha(tint, 0.55 / glowSteps * (1.0 - (i - 1.0) / glowSteps) * 1.6),
                               lw + 2 * spread));
        strokeTrim(painter, circle, 0, end);
    }
    painter.setPen(ringPen(tint, lw));
    strokeTrim(painter, circle, 0, end);

    // 3. The white dot at the arc's tip, on the inner edge of the stroke.
    const qreal r = radius - lw / 2;
    // Here y grows downwards, so the angle runs clockwise without a sign change: 0 lies at 135
    // degrees, 0.5 at 270, the top, and 1 at 405, the lower right. It follows f, not the stub's
    // length, so a score of 0 puts the dot exactly at the start.
    const qreal a = qDegreesToRadians(f * 270.0 + 135.0);
    const QPointF tip(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(tip, 4.5, 4.5);

    // 4. The centre: number and "/100" on one baseline, the band in words, the reboot note.
    const QFont numberFont = ui::font(58, QFont::Bold);
    const QFont outOfFont = ui::font(15, QFont::Medium);
    const QFont bandFont = ui::font(16, QFont::DemiBold);
    const QFont rebootFont = ui::font(13, QFont::DemiBold);
    const QFontMetricsF numberMetrics(numberFont), outOfMetrics(outOfFont), bandMetrics(bandFont),
        rebootMetrics(rebootFont);
    const QString number = QString::number(score_);
    const QString outOf = QStringLiteral("/100");
    const QString band = bandLabel(score_);
    const QString rebootNote = uiText(QStringLiteral("reboot.yes"));

    // Ascent and descent are taken separately, since the two fonts share a baseline and either
    // could reach further on one side.
    const qreal rowHeight = std::max(numberMetrics.ascent(), outOfMetrics.ascent()) +
                            std::max(numberMetrics.descent(), outOfMetrics.descent());
    // The whole height is needed first to centre the block. Its gaps of 2 and 2 + 4 are repeated
    // where y advances below, so a change to one must be made in both places.
    qreal total = rowHeight + 2 + bandMetrics.height();
    if (reboot_) total += 2 + 4 + rebootMetrics.height();
    qreal y = c.y() - total / 2;

    const qreal numberWidth = numberMetrics.horizontalAdvance(number);
    const qreal rowWidth = numberWidth + 3 + outOfMetrics.horizontalAdvance(outOf);
    const qreal baseline = y + std::max(numberMetrics.ascent(), outOfMetrics.ascent());
    qreal x = c.x() - rowWidth / 2;
    painter.setFont(numberFont);
    painter.setPen(tint);
    painter.drawText(QPointF(x, baseline), number);
    painter.setFont(outOfFont);
    painter.setPen(ui::secondary());
    painter.drawText(QPointF(x + numberWidth + 3, baseline), outOf);
    y += rowHeight + 2;

    painter.setFont(bandFont);
    painter.setPen(ui::withAlpha(tint, 0.9));
    // drawText at a point expects the baseline, so the ascent is added to the top of the line.
    painter.drawText(QPointF(c.x() - bandMetrics.horizontalAdvance(band) / 2, y + bandMetrics.ascent()),
                     band);
    y += bandMetrics.height();

    if (reboot_) {
        y += 2 + 4;
        painter.setFont(rebootFont);
        painter.setPen(ui::orange());
        painter.drawText(
            QPointF(c.x() - rebootMetrics.horizontalAdvance(rebootNote) / 2, y + rebootMetrics.ascent()),
            rebootNote);
    }
}

} // namespace kv
