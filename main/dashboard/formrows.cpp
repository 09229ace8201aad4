/*
 * Builds and paints the parts of a settings form. A FormSection puts its header above a Card and
 * keeps the card's body layout in rows_, where every row ends up through addRow. addControlRow
 * composes a captioned label and a control into one row and passes it to addRow too, so the
 * separators are decided in a single place.
 */
#include "dashboard/formrows.h"

#include "dashboard/card.h"
#include "dashboard/pageparts.h"
#include "dashboard/style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kv {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Fixed in both directions, so layouts keep the switch at its size hint of 38 by 22.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    ui::showFocusRing(this);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For 38 by 22 the track is 36 by 20, its corner radius 10 and the knob 16 wide. The knob's
    // left edge is at 3 when off and at 37 - 2 - 16 = 19 when on, a gap of 2 to the track at
    // either end.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    painter.fillPath(path, isChecked() ? ui::accent() : ui::withAlpha(ui::secondary(), 0.3));
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// The box has no parent yet; the layout it is added to takes it over.
QWidget* captionedLabel(const QString& title, const QString& caption) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("captionedLabel"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(3);
    layout->addWidget(plainTextLabel(title, ui::font(13), ui::primary(), true));
    layout->addWidget(plainTextLabel(caption, ui::font(12), ui::secondary(), true));
    return box;
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* head = new QLabel(header);
    head->setObjectName(QStringLiteral("sectionHeader"));
    head->setTextFormat(Qt::PlainText);
    head->setFont(ui::font(13, QFont::DemiBold));
    ui::setTextColor(head, ui::secondary());
    head->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(head);
    auto* panel = new Card;
    panel->body()->setContentsMargins(16, 8, 16, 8);
    panel->body()->setAlignment(Qt::AlignTop);
    rows_ = panel->body();
    layout->addWidget(panel);
}

void FormSection::addRow(QWidget* row) {
    // The line goes before a row, never after it, so three rows get two lines and the last row has
    // none below it.
    if (count_++ > 0) {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        // A QFrame with no frame shape draws nothing itself; the line is visible only as its
        // filled background in the Window colour set below.
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, ui::withAlpha(ui::primary(), 0.08));
        line->setPalette(palette);
        rows_->addWidget(line);
    }
    rows_->addWidget(row);
}

QWidget* FormSection::addControlRow(const QString& title, const QString& caption, QWidget* control) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(16);
    // The stretch of 1 gives the label all spare width, which keeps the control at the trailing
    // edge.
    layout->addWidget(captionedLabel(title, caption), 1);
    layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    addRow(row);
    // The row is already in the panel. Its separator is a widget of its own, so hiding the
    // returned row leaves the line showing.
    return row;
}

} // namespace kv
