#pragma once
// The icon of a memory user's row: its app's icon when the app bundle is known, else its group
// symbol in the tint colour.
#include "dashboard/dashstore.h"

#include <QColor>
#include <QPixmap>

namespace kv {

// size: the symbol's size in logical pixels; an app icon is drawn in a square of size + 6.
// The result is a square of size + 6 either way, the picture centred, so rows line up.
QPixmap groupIcon(const QString& label, const LabelPaths& appPaths, const QColor& tint, int size,
                  qreal devicePixelRatio = 1.0);

} // namespace kv
