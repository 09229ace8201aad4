#pragma once
// Small parts the pages share: a label that shows its text exactly as given.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace kv {

// Plain text (names from outside are never read as markup) in the font and colour; wrap breaks
// it over as many lines as it needs.
QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, bool wrap = false);

} // namespace kv
