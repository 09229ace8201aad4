#pragma once
// Small parts the pages share: a label that shows its text exactly as given.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;

namespace kv {

// Plain text (names from outside are never read as markup) in the font and colour; wrap breaks
// it over as many lines as it needs.
QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, bool wrap = false);

// The width of a column of one-line texts: the widest of them in the font, at least least and at
// most most pixels, so names are cut only where the column really ends.
int textColumnWidth(const QStringList& texts, const QFont& font, int least, int most);

} // namespace kv
