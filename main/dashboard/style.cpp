/*
 * Supplies the dashboard's colours, fonts, easing curves and property animations, and gives the
 * whole application its scroll bars and focus rings. installLook lays a proxy style over the
 * current one and adds an event filter to the application; until it has run, hasKeyboardFocus
 * answers false. The filter notes whether the focus came by keyboard and moves one shared
 * QFocusFrame to the focused control, and that frame is painted through the proxy style, ending in
 * paintFocusRing. A dynamic property on a control chooses between the shared ring and one it draws
 * itself. Text and background colours are worked out from the application palette on each call, so
 * a stored copy does not follow a palette change.
 */
#include "dashboard/style.h"

#include "core/types.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>
#include <QStyleOptionSlider>
#include <QToolButton>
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
// A level other than green or yellow falls through to red.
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
// Translucent white in both cases, so what lies beneath shows through: 18 of 255 only lifts a dark
// page a little, 200 of 255 nearly covers a light one.
QColor material() {
    return darkPalette() ? QColor(255, 255, 255, 18) : QColor(255, 255, 255, 200);
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

// Blends each channel, alpha included, in a straight line; t outside 0...1 is clamped, so an
// overshooting curve cannot produce invalid channels. From black to white, t = 0.25 gives 0.25 in
// red, green and blue.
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
    // Pixel sizes are whole numbers in QFont, so a fraction is rounded: 12.4 becomes 12 and 12.6
    // becomes 13.
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    return f;
}

// Sets three roles because labels, text views and buttons each read a different one. The colour
// goes into all colour groups, so a disabled widget shows it too; the other roles of the widget's
// palette stay as they were.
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
    // The curve starts at (0, 0) by itself; the arguments are the two control points and the end,
    // which has to be (1, 1) for the animation to arrive at its end value.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// ---- The application's look: scroll bars and focus rings

namespace {

const char* const ringProperty = "kvFocusRing"; // "frame": the shared ring; "self": drawn by the control

// Changes only scroll bars and the focus frame and hands everything else to the base style.
// Painting and hit testing both take their geometry from subControlRect, so the handle that is
// seen stays in step with the one that is grabbed.
class DashStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            return 12;
        case PM_ScrollBarSliderMin:
            return 28;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // The ring is drawn inside a scroll area: the ring's window lies over it and may not
        // cut out the inside.
        if (hint == SH_FocusFrame_Mask) return 0;
        if (hint == SH_FocusFrame_AboveWidget) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    // A scroll bar is its groove and its handle: no arrow buttons.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        // Widened to 64 bits because the distance between two int limits, and the product in the
        // next step, can exceed an int.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The handle's share of the bar is the page's share of the whole content. With a length of
        // 300, a range of 0 to 900 and a page step of 300 it is 300 * 300 / 1200 = 75. With
        // nothing to scroll it fills the bar.
        int handle = range > 0 ? int(qint64(length) * bar->pageStep / (range + bar->pageStep)) : length;
        // Keeps a long document's handle large enough to grab. The lower limit is itself capped at
        // the length, since std::clamp needs its low bound no higher than its high one: a bar 20
        // long gets a handle of 20, not 28.
        handle =
            std::clamp(handle, std::min(length, pixelMetric(PM_ScrollBarSliderMin, option, widget)), length);
        // The handle travels only over the length it does not cover itself. In the example above
        // that is 225, so position 600 of 900 starts it at 150, and position 900 at 225, where it
        // ends exactly at 300.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - handle, bar->upsideDown);
        const auto along = [&](int from, int size) {
            return horizontal ? QRect(r.x() + from, r.y(), size, r.height())
                              : QRect(r.x(), r.y() + from, r.width(), size);
        };
        switch (sub) {
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarSlider:
            return along(start, handle);
        case SC_ScrollBarSubPage:
            // The two page areas are what the handle leaves free before and after it, so the three
            // parts cover the groove without overlapping.
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + handle, length - start - handle);
        default:
            return QRect();
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point, const QWidget* widget) const override {
        if (control != CC_ScrollBar)
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        // The groove is not reported as a hit of its own, because these three parts already cover
        // it.
        for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, sub, widget).contains(point)) return sub;
        return SC_None;
    }

    // The groove is the page itself; the handle is drawn in the text colour, so it is the darker
    // part on a light page and the lighter one on a dark page.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // With nothing to scroll no handle is drawn, although the bar keeps its space.
        if (bar->maximum <= bar->minimum) return;
        // The active sub-control is checked as well, so pressing or hovering over a page area does
        // not darken the handle.
        const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
        const bool hovered = (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
        const qreal alpha = pressed ? 0.62 : hovered ? 0.5 : 0.38;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // The inset leaves a handle 8 thick in a bar 12 wide, and half of that, 4, rounds its ends
        // fully.
        handle = handle.adjusted(2, 2, -2, -2);
        const qreal radius = (horizontal ? handle.height() : handle.width()) / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(bar->palette.color(QPalette::WindowText), alpha));
        painter->drawRoundedRect(handle, radius, radius);
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element != CE_FocusFrame) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // A scroll area fills its page: its ring goes inside it, where it can be seen.
        const auto* frame = qobject_cast<const QFocusFrame*>(widget);
        const bool inside = frame && qobject_cast<const QAbstractScrollArea*>(frame->widget());
        const int margin = pixelMetric(PM_FocusFrameHMargin, option, widget);
        // The frame reaches beyond its widget by the margin, so a scroll area's ring first steps
        // back over that margin and then 2 further in. For other controls, 1 is half the pen's
        // width, which keeps the stroke from being cut at the frame's edge.
        const qreal in = inside ? margin + 2 : 1;
        const QRectF ring = QRectF(option->rect).adjusted(in, in, -in, -in);
        // The radius is capped at half the height so low controls get round ends: a ring 12 high
        // uses 6 instead of 8.
        paintFocusRing(*painter, ring, std::min<qreal>(8, ring.height() / 2));
    }
};

// An explicit mark is decisive and comes before the type checks, so a scroll area marked "self"
// does not get the shared ring as well.
bool wantsSharedRing(const QWidget* w) {
    const QVariant marked = w->property(ringProperty);
    if (marked.isValid()) return marked.toString() == QLatin1String("frame");
    // Drawn flat and with no focus of their own, wherever they are made.
    if (qobject_cast<const QScrollArea*>(w)) return true;
    if (const auto* tool = qobject_cast<const QToolButton*>(w)) return tool->autoRaise();
    return false;
}

// Follows the focus through the application: how the last one came (keyboard or pointer), and
// the ring over the control that has it.
class FocusRings : public QObject {
public:
    bool keyboard = false;

    // Installed on the application, so it sees focus events before their receivers do. It returns
    // false throughout, which lets the events go on to their controls.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                reason == Qt::ShortcutFocusReason)
                keyboard = true;
            else if (reason == Qt::MouseFocusReason)
                keyboard = false;
            // Other reasons (the window comes back, a control made anew takes over) keep the way.
            show(keyboard ? w : nullptr);
        } else if (frame_ && frame_->widget() == w) {
            // Losing the focus hides the ring only if it is on this very widget.
            show(nullptr);
        }
        // Such controls get no shared ring, so a repaint is requested to let theirs appear or
        // vanish. Scroll areas paint their content on the viewport, which needs its own update.
        if (w->property(ringProperty).toString() == QLatin1String("self")) {
            w->update();
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) area->viewport()->update();
        }
        return false;
    }

private:
    // Moves the ring to the control, or hides it when given null or a control that does not want
    // it. The frame is created at the first real need.
    void show(QWidget* focused) {
        QWidget* target = focused && wantsSharedRing(focused) ? focused : nullptr;
        if (!frame_) {
            if (!target) return;
            frame_ = new QFocusFrame;
        }
        frame_->setWidget(target);
        frame_->setVisible(target != nullptr);
    }

    // QFocusFrame moves itself into the parent chain of the widget it follows and can be destroyed
    // along with it. The guarded pointer then turns null and show makes a new frame.
    QPointer<QFocusFrame> frame_;
};

// Also serves as the sign that the look is installed; the application owns the object.
FocusRings* focusRings = nullptr;

} // namespace

void installLook() {
    if (focusRings) return;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Returning before anything is set leaves a later call, made once a QApplication exists, free
    // to install the look.
    if (!app) return;
    // A new style resets the palette: the one in force stays.
    const QPalette palette = QApplication::palette();
    // Passes the current style's name rather than the object, so the proxy creates a base of its
    // own and does not depend on the style that setStyle replaces.
    QApplication::setStyle(new DashStyle(QApplication::style()->name()));
    QApplication::setPalette(palette);
    focusRings = new FocusRings;
    focusRings->setParent(app);
    app->installEventFilter(focusRings);
}

// Shares one property with drawsOwnFocusRing, so the later call wins. The mark is read when the
// focus changes; setting it on a control that already has the focus shows nothing until then.
void showFocusRing(QWidget* control) {
    control->setProperty(ringProperty, QStringLiteral("frame"));
}

void drawsOwnFocusRing(QWidget* control) {
    control->setProperty(ringProperty, QStringLiteral("self"));
}

bool hasKeyboardFocus(const QWidget* control) {
    return control->hasFocus() && focusRings && focusRings->keyboard;
}

// The pen is 2 wide and centred on the rectangle's edge, so the stroke reaches 1 beyond it;
// callers leave that much room to avoid clipping.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent(), 2));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace kv::ui

#include <QPropertyAnimation>

namespace kv {
void animateSelection(QObject* target, const QByteArray& property, const QVariant& to) {
    animateProperty(target, property, to, selectionAnimationMs, ui::easeOut());
}

// No start value is set, so the animation begins at the property's current value: a highlight
// stopped at 0.4 on its way to 1 goes from 0.4 to its new value, over the full duration. The
// animation is a child of the target, which lets the loop find it and ends it with the target.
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
