#pragma once
// Small parts the pages share: a label that shows its text exactly as given, the bordered button
// beside a page's prominent one, the pill that says how safe an item is to remove, a hairline,
// and how a page lets go of parts it makes anew.
#include "storage/storageitem.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QLayout;
class QPushButton;

namespace kv {

// Plain text (names from outside are never read as markup) in the font and colour; wrap breaks
// it over as many lines as it needs.
QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, bool wrap = false);

// The width of a column of one-line texts: the widest of them in the font, at least least and at
// most most pixels, so names are cut only where the column really ends.
int textColumnWidth(const QStringList& texts, const QFont& font, int least, int most);

// Takes widget out of layout and off the screen now, and deletes it once the event in hand is
// done: it may hold the button whose handler led here.
void dropLater(QLayout* layout, QWidget* widget);
// dropLater for every widget in layout and in the layouts inside it; the layout is left empty.
void clearLater(QLayout* layout);

// A one-pixel line across the space it is given, in the text colour at the alpha.
QFrame* hairline(qreal alpha);

// A standard push button with its text at the pixel size; Return never presses it.
QPushButton* borderedButton(const QString& text, qreal pixelSize);

// "Safe", "Caution" or "View only" on a pill of its colour, as tall as its text (object name
// "safetyBadge").
QLabel* safetyBadge(ItemSafety safety);

} // namespace kv
