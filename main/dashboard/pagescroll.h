#pragma once
// The scrolling body of a page: a frameless vertical scroll area filling the page, its bar shown
// only when the content does not fit, over a column with the page's margins and spacing.
#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kv {

// A frameless scroll area that scrolls only vertically (its bar as needed), resizes its content
// to its width and lets the page's background show through.
QScrollArea* makeScrollArea(QWidget* parent = nullptr);
// Puts content into the scroll area, the page's background still showing through it (the scroll
// area fills whatever it is given).
void setScrollContent(QScrollArea* scroll, QWidget* content);

struct PageScroll {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = nullptr; // the content's layout
};
PageScroll makePageScroll(QWidget* page, const QMargins& margins, int spacing);

} // namespace kv
