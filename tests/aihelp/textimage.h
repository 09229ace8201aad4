#pragma once
// A screenshot-like picture for the recogniser: black lines of text on white, in a font with
// Hangul (Noto Sans CJK KR, from fonts-noto-cjk).
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace kt {

inline QImage textImage(const QStringList& lines, int width = 1200) {
    QImage image(width, 120 + 110 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(54);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPoint(60, 120 + 110 * int(i)), lines[i]);
    return image;
}

} // namespace kt
