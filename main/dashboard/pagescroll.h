#pragma once
// The scrolling body of a page: a frameless vertical scroll area filling the page, its bar shown
// only when the content does not fit, over a column with the page's margins and spacing.
#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kv {

struct PageScroll {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = nullptr; // the content's layout
};
PageScroll makePageScroll(QWidget* page, const QMargins& margins, int spacing);

} // namespace kv
