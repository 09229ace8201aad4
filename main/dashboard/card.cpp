/*
 * Paints a rounded panel behind a single vertical layout that holds the content. setContent() pins
 * a widget to the top left, while fullWidthCard() lets it fill the width.
 */
#include "dashboard/card.h"

#include "dashboard/style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kv {

Card::Card(QWidget* content, QWidget* parent) : QWidget(parent), body_(new QVBoxLayout(this)) {
    body_->setContentsMargins(padding, padding, padding, padding);
    body_->setSpacing(0);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content) setContent(content);
}

// Adds below what is already there; earlier content is not replaced. The card becomes the widget's
// parent.
void Card::setContent(QWidget* content) {
    body_->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
}

Card* fullWidthCard(QWidget* content) {
    auto* card = new Card;
    card->body()->setAlignment(Qt::Alignment());
    // Added directly, as setContent() would give the item its own top-left alignment again.
    if (content) card->body()->addWidget(content);
    return card;
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is stroked inside the shape: a 1-pixel pen on a rectangle inset by half a pixel.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter.fillPath(path, ui::material());
    painter.setPen(QPen(ui::withAlpha(ui::primary(), 0.06), 1));
    painter.drawPath(path);
}

} // namespace kv
