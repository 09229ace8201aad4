/*
 * Sizes and paints a filled button whose label can be preceded by a turning spinner. The size hint
 * and the painting use the same font and spacing, so they have to change together. The busy state
 * widens the hint and, together with visibility, decides whether the animation runs; each
 * animation step stores an angle and asks for a repaint.
 */
#include "dashboard/prominentbutton.h"

#include "dashboard/style.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {
constexpr int spinnerSize = 14;
constexpr int labelSpacing = 10;
constexpr int labelPadV = 6; // around the label
constexpr int bezelPadV = 5; // the large control's own height around its label
constexpr int bezelPadH = 18;
constexpr qreal bezelRadius = 9;
} // namespace

ProminentButton::ProminentButton(QWidget* parent) : QPushButton(parent), tint_(ui::accent()) {
    setCursor(Qt::ArrowCursor);
    // Layouts then give the button exactly its size hint, so whatever changes the hint has to call
    // updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::showFocusRing(this); // a ring in the accent colour would vanish on an accent bezel
    spin_.setStartValue(0.0);
    spin_.setEndValue(360.0);
    spin_.setDuration(900);
    // Loops until stopped; 360 and 0 draw the same arc, so the turn has no visible seam.
    spin_.setLoopCount(-1);
    connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toReal();
        update();
    });
}

void ProminentButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void ProminentButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    updateSpin();
    updateGeometry();
    update();
}

void ProminentButton::setMinimumLabelWidth(int width) {
    minLabelWidth_ = width;
    updateGeometry();
}

void ProminentButton::setLabelPixelSize(qreal size) {
    labelSize_ = size;
    updateGeometry();
}

// The spinner turns only while it is shown.
void ProminentButton::updateSpin() {
    // Called on every change of busy or visibility, so a busy button that is hidden stops
    // repainting and resumes when shown.
    if (busy_ && isVisible())
        spin_.start();
    else
        spin_.stop();
}

void ProminentButton::showEvent(QShowEvent* event) {
    QPushButton::showEvent(event);
    updateSpin();
}

void ProminentButton::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    updateSpin();
}

// A 100 pixel label in a font 20 high gives 136 by 42, and 160 by 42 when busy. With a minimum
// label width of 150 both states are 186 wide, so the button does not jump when work starts.
QSize ProminentButton::sizeHint() const {
    const QFontMetrics metrics(ui::font(labelSize_, QFont::DemiBold));
    int content = metrics.horizontalAdvance(text());
    if (busy_) content += spinnerSize + labelSpacing;
    const int labelWidth = std::max(content, minLabelWidth_);
    // The spinner counts even when idle, so the height does not depend on busy.
    const int labelHeight = std::max(metrics.height(), spinnerSize) + 2 * labelPadV;
    return QSize(labelWidth + 2 * bezelPadH, labelHeight + 2 * bezelPadV);
}

void ProminentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = tint_;
    if (isDown()) fill = fill.darker(115);
    if (!isEnabled()) fill = ui::withAlpha(fill, 0.55);
    QPainterPath bezel;
    // The half-pixel inset keeps the smoothed edge inside the widget.
    bezel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bezelRadius, bezelRadius);
    painter.fillPath(bezel, fill);

    const QFont labelFont = ui::font(labelSize_, QFont::DemiBold);
    const QFontMetricsF metrics(labelFont);
    const qreal textWidth = metrics.horizontalAdvance(text());
    const qreal content = textWidth + (busy_ ? spinnerSize + labelSpacing : 0);
    // Spinner and label are centred as one. At 200 wide, a 100 pixel label starts at 50 when idle;
    // when busy the spinner starts at 38 and the label at 62.
    qreal x = (width() - content) / 2;
    const QColor ink = isEnabled() ? QColor(Qt::white) : ui::withAlpha(Qt::white, 0.85);
    if (busy_) {
        const QRectF spinner(x, (height() - spinnerSize) / 2.0, spinnerSize, spinnerSize);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are sixteenths of a degree, counter-clockwise, so the minus sign turns the
        // three-quarter arc clockwise. The inset of 1 is half the pen's width.
        painter.drawArc(spinner.adjusted(1, 1, -1, -1), qRound(-angle_ * 16), 270 * 16);
        x += spinnerSize + labelSpacing;
    }
    painter.setFont(labelFont);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

} // namespace kv
