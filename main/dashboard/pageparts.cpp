#include "dashboard/pageparts.h"

#include "core/text/text.h"
#include "dashboard/style.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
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
    return std::clamp(widest, least, most);
}

void dropLater(QLayout* layout, QWidget* widget) {
    layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

void clearLater(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLater(inner);
        }
        delete item;
    }
}

QFrame* hairline(qreal alpha) {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    ui::fillBackground(line, ui::withAlpha(ui::primary(), alpha));
    return line;
}

QPushButton* borderedButton(const QString& text, qreal pixelSize) {
    auto* button = new QPushButton(text);
    button->setFont(ui::font(pixelSize));
    button->setAutoDefault(false);
    return button;
}

QLabel* safetyBadge(ItemSafety safety) {
    QString text;
    QColor color;
    switch (safety) {
    case ItemSafety::safe:
        text = L(QStringLiteral("지워도 안전"), QStringLiteral("Safe"));
        color = ui::green();
        break;
    case ItemSafety::caution:
        text = L(QStringLiteral("주의"), QStringLiteral("Caution"));
        color = ui::orange();
        break;
    case ItemSafety::viewOnly:
        text = L(QStringLiteral("보기만"), QStringLiteral("View only"));
        color = ui::gray();
        break;
    }
    QLabel* badge = plainTextLabel(text, ui::font(11, QFont::DemiBold), color);
    badge->setObjectName(QStringLiteral("safetyBadge"));
    const QFontMetrics metrics(badge->font());
    const int h = metrics.height() + 6;
    badge->setFixedSize(metrics.horizontalAdvance(text) + 16 + 2, h);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                             .arg(ui::withAlpha(color, 0.16).name(QColor::HexArgb))
                             .arg(h / 2));
    return badge;
}

} // namespace kv
