/*
 * Makes plain text labels in a given font and colour, and measures how wide a column must be for
 * its texts within two bounds.
 */
#include "dashboard/pageparts.h"

#include "dashboard/style.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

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

int textColumnWidth(const QStringList& texts, const QFont& font, int least, int most) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text) + 2);
    // An empty list gives the lower bound; least must not exceed most, as std::clamp requires.
    return std::clamp(widest, least, most);
}

} // namespace kv
