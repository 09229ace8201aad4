#include "dashboard/pageparts.h"

#include "dashboard/style.h"

#include <QLabel>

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

} // namespace kv
