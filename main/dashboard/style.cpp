#include "dashboard/style.h"

#include "core/types.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace kv::ui {

QColor green() {
    return QColor(52, 199, 89);
}
QColor orange() {
    return QColor(255, 149, 0);
}
QColor red() {
    return QColor(255, 59, 48);
}
QColor levelColor(Level level) {
    if (level == Level::green) return green();
    if (level == Level::yellow) return orange();
    return red();
}
QColor accent() {
    return QColor(0, 122, 255);
}
QColor blue() {
    return QColor(0, 122, 255);
}
QColor purple() {
    return QColor(175, 82, 222);
}
QColor teal() {
    return QColor(48, 176, 199);
}
QColor gray() {
    return QColor(142, 142, 147);
}

QColor primary() {
    return QApplication::palette().color(QPalette::WindowText);
}
QColor secondary() {
    return withAlpha(primary(), 0.55);
}
QColor tertiary() {
    return withAlpha(primary(), 0.28);
}
QColor quaternary() {
    return withAlpha(primary(), 0.1);
}

namespace {
bool darkPalette() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}
} // namespace

QColor windowBackground() {
    return darkPalette() ? QColor(30, 30, 32) : QColor(246, 246, 248);
}
QColor sidebarBackground() {
    return darkPalette() ? QColor(40, 40, 43) : QColor(234, 234, 238);
}
QColor material() {
    return darkPalette() ? QColor(255, 255, 255, 18) : QColor(255, 255, 255, 200);
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QColor mix(const QColor& from, const QColor& to, qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    const auto lerp = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    QColor out;
    out.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
    return out;
}

QFont font(qreal pixelSize, QFont::Weight weight, bool rounded) {
    Q_UNUSED(rounded);
    QFont f = QApplication::font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// The platform's standard curves: ease-out (0, 0, 0.58, 1) and ease-in-out (0.42, 0, 0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace kv::ui

#include <QPropertyAnimation>

namespace kv {
void animateSelection(QObject* target, const QByteArray& property, const QVariant& to) {
    animateProperty(target, property, to, selectionAnimationMs, ui::easeOut());
}

void animateProperty(QObject* target, const QByteArray& property, const QVariant& to, int ms,
                     const QEasingCurve& curve) {
    // A newer change takes over from one still running, from wherever that one got to.
    for (auto* running : target->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (running->propertyName() == property) running->stop(); // DeleteWhenStopped removes it
    }
    auto* animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace kv
