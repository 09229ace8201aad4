#pragma once
// The dashboard's symbols: small SVG drawings of our own under :/icons/, one per symbol name the
// pages use. "currentColor" in a drawing takes the tint; other colours stay as drawn.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kv {

bool hasSymbol(const QString& name);
// The symbol drawn in a square of size logical pixels at the device pixel ratio; an unknown name
// gives an empty square and a warning.
QPixmap symbolPixmap(const QString& name, const QColor& tint, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& tint, int size);

} // namespace kv
