#include "dashboard/pageparts.h"

#include "dashboard/style.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, bool wrap) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(wrap);
    ui::setTextColor(label, color);
    return label;
}

QVBoxLayout* scrollingColumn(QWidget* page, int margin) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    scroll->setWidget(content);
    return column;
}

} // namespace kv
