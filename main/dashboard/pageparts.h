#pragma once
// Small parts the pages share: a label that shows its text exactly as given, and the vertically
// scrolling column a page puts its content in.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kv {

// Plain text (names from outside are never read as markup) in the font and colour; wrap breaks
// it over as many lines as it needs.
QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, bool wrap = false);
// Fills page with a frameless vertical scroll area and returns the layout of its content,
// padded by margin on every side.
QVBoxLayout* scrollingColumn(QWidget* page, int margin);

} // namespace kv
