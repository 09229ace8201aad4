#pragma once
// The dashboard's look in one place: the named colours, fonts by pixel size and weight, and the
// easing curves of its short animations. Layout numbers are logical pixels throughout.
#include <QColor>
#include <QEasingCurve>
#include <QFont>

class QPainter;
class QRectF;
class QWidget;

namespace kv {
enum class Level : int; // core/types.h
}

namespace kv::ui {

QColor green();
QColor orange();
QColor red();
QColor accent();
QColor blue();
QColor purple();
QColor teal();
QColor gray();
QColor primary();   // the text colour of the window
QColor secondary(); // dimmer text
QColor tertiary();
QColor quaternary();
QColor windowBackground();
QColor sidebarBackground();
// The fill of raised panels (cards, rows) over the window background.
QColor material();

// The colour of a green/yellow/red rating (memory pressure, disk space).
QColor levelColor(Level level);

QColor withAlpha(QColor color, qreal alpha);
QColor mix(const QColor& from, const QColor& to, qreal t);

// The system font at a pixel size; weight as QFont::Weight. rounded asks for the rounded design
// where the font has one (the fonts here have none, so it only keeps the call sites honest).
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, bool rounded = false);

// Sets a widget's text colour (for labels and buttons drawn by the style).
void setTextColor(QWidget* widget, const QColor& color);

QEasingCurve easeOut();
QEasingCurve easeInOut();

// The look beyond colours and fonts, for the whole application: scroll bars whose handle is the
// visible part over a quiet groove (in light and dark palettes), and one focus ring for the
// controls that draw none of their own: scroll areas, flat tool buttons and the controls marked
// with showFocusRing. The ring shows while the focus came from the keyboard (Tab, a shortcut),
// not after a click. Installed once; later calls do nothing.
void installLook();
// Marks a control that draws no focus of its own: the ring is drawn around it.
void showFocusRing(QWidget* control);
// Marks a control that draws its ring itself (see hasKeyboardFocus): it is repainted when the
// focus comes and goes.
void drawsOwnFocusRing(QWidget* control);
// Whether the control has the focus and got it from the keyboard.
bool hasKeyboardFocus(const QWidget* control);
// The focus ring along a rounded rectangle.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace kv::ui

class QObject;
class QByteArray;
class QVariant;

namespace kv {
// Moves a selection's look (a property of the target, such as a highlight from 0 to 1) to its new
// value with the short ease-out of a selection change (0.15 s).
void animateSelection(QObject* target, const QByteArray& property, const QVariant& to);
// The same for any short property change; a newer change takes over from one still running.
void animateProperty(QObject* target, const QByteArray& property, const QVariant& to, int ms,
                     const QEasingCurve& curve);
inline constexpr int selectionAnimationMs = 150;
} // namespace kv
