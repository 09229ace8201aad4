/*
 * Draws a faint full ring with a 100 degree arc turning over it. The animation writes the angle
 * and asks for a repaint, painting reads the angle, and the show and hide events start and stop
 * the animation.
 */
#include "dashboard/spinner.h"

#include "dashboard/style.h"

#include <QPainter>

namespace kv {

// angle is captured by reference, so it must live as long as the connection.
void setUpSpinnerTurn(QVariantAnimation& turn, QWidget* widget, qreal& angle) {
    turn.setStartValue(0.0);
    turn.setEndValue(360.0);
    turn.setDuration(900);
    turn.setLoopCount(-1);
    QObject::connect(&turn, &QVariantAnimation::valueChanged, widget,
                     [widget, &angle](const QVariant& value) {
                         angle = value.toReal();
                         widget->update();
                     });
}

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setUpSpinnerTurn(turn_, this, angle_);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diameter of 28 gives a line of about 3.1, and 18 or less gives 2.
    const qreal line = std::max(2.0, diameter_ / 9.0);
    const qreal side = std::min(width(), height()) - line;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(ui::withAlpha(ui::secondary(), 0.2), line));
    painter.drawEllipse(ring);
    QPen arc(ui::secondary(), line);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // drawArc counts sixteenths of a degree counterclockwise, so the negated angle turns
    // clockwise.
    painter.drawArc(ring, qRound(-angle_ * 16), 100 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turn_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

} // namespace kv
