/*
 * A left press sets pressed_, and the next release clears it and emits tapped only if it is a left
 * release inside the row; the keys emit the same signal with raw_ directly.
 */
#include "dashboard/taprow.h"

#include "dashboard/style.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kv {

TapRow::TapRow(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    ui::showFocusRing(this);
}

void TapRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit tapped(raw_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// A press that slides off the row before its release is no tap.
void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the early return, so a press that ended outside cannot turn a later release
    // into a tap.
    pressed_ = false;
    if (!tap) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    emit tapped(raw_);
}

} // namespace kv
