/*
 * Builds a page's scrolling body: a marginless outer layout makes the scroll area fill the page,
 * and the returned column belongs to the content widget inside it, where the caller adds its own
 * widgets.
 */
#include "dashboard/pagescroll.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

QScrollArea* makeScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void setScrollContent(QScrollArea* scroll, QWidget* content) {
    scroll->setWidget(content);
    // Must follow setWidget, which turns the content's background filling on; cleared any earlier,
    // it would come back.
    content->setAutoFillBackground(false);
}

PageScroll makePageScroll(QWidget* page, const QMargins& margins, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = makeScrollArea();
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    setScrollContent(scroll, content);
    return {scroll, column};
}

} // namespace kv
