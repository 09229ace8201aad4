/*
 * Lays out and paints plain-text runs through one QTextDocument. Setters that change the runs or
 * their format rebuild the document, while those for the width limit and top padding only ask for
 * new geometry and a repaint. Measuring and painting share the document, and each lays it out
 * afresh through layoutFor, because the previous call may have left it at another width.
 */
#include "dashboard/paragraph.h"

#include "dashboard/style.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

namespace kv {

Paragraph::Paragraph(QWidget* parent) : QWidget(parent), color_(ui::primary()) {
    doc_.setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Paragraph::setRuns(const QList<Run>& runs) {
    runs_ = runs;
    rebuild();
}
void Paragraph::setPixelSize(qreal pixelSize) {
    pixelSize_ = pixelSize;
    rebuild();
}
void Paragraph::setColor(const QColor& color) {
    color_ = color;
    rebuild();
}
void Paragraph::setLineSpacing(qreal extra) {
    lineSpacing_ = extra;
    rebuild();
}
void Paragraph::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    rebuild();
}
// The runs and formats stay as they are, so no rebuild is needed; the next layoutFor applies the
// new limit.
void Paragraph::setMaxTextWidth(int width) {
    maxTextWidth_ = width;
    updateGeometry();
    update();
}
void Paragraph::setTopPadding(int padding) {
    topPadding_ = padding;
    updateGeometry();
    update();
}

QString Paragraph::text() const {
    QString all;
    for (const Run& run : runs_)
        all += run.text;
    return all;
}

void Paragraph::rebuild() {
    doc_.clear();
    doc_.setDefaultFont(ui::font(pixelSize_));
    QTextCursor cursor(&doc_);
    QTextBlockFormat block;
    block.setAlignment(alignment_);
    // Extra pixels between the lines; at zero or below the block keeps the font's own line height.
    if (lineSpacing_ > 0) block.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    for (const Run& run : runs_) {
        QTextCharFormat format;
        format.setFont(ui::font(pixelSize_, run.weight));
        format.setForeground(color_);
        // insertText takes the text as it is: no markup is read from it.
        cursor.insertText(run.text, format);
    }
    updateGeometry();
    update();
}

// Measures the text unwrapped, then fixes the width. With a limit of 400 in a 600 pixel widget,
// text that needs 250.3 is laid out at 251, and text that needs 900 wraps at 400. The floor of 1
// matters because a negative text width would mean no wrapping at all.
qreal Paragraph::layoutFor(int width) const {
    const qreal available = std::max(1, std::min(width, maxTextWidth_));
    // Narrow text is as wide as it needs, up to the available width.
    doc_.setTextWidth(-1);
    // Rounded up so that a lost fraction of a pixel cannot push the last word onto a second line.
    const qreal ideal = std::ceil(doc_.idealWidth());
    const qreal textWidth = std::min(available, std::max<qreal>(1, ideal));
    doc_.setTextWidth(textWidth);
    return textWidth;
}

int Paragraph::heightForWidth(int width) const {
    layoutFor(width);
    return topPadding_ + static_cast<int>(std::ceil(doc_.size().height()));
}

QSize Paragraph::sizeHint() const {
    // By itself a paragraph asks for its one-line width, up to a comfortable reading width.
    constexpr int preferredMax = 800;
    // layoutFor also leaves the document wrapped at this width, so the height read next belongs to
    // it.
    const int width = static_cast<int>(layoutFor(std::min(maxTextWidth_, preferredMax)));
    return QSize(width, topPadding_ + static_cast<int>(std::ceil(doc_.size().height())));
}

QSize Paragraph::minimumSizeHint() const {
    return QSize(40, heightForWidth(40));
}

void Paragraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Laid out again for the real width, since a size query may have come in between.
    const qreal textWidth = layoutFor(width());
    // The document aligns lines within the text width; this offset places that whole block in the
    // widget. Centred text 300 wide in a 500 pixel widget starts at 100.
    qreal x = 0;
    if (alignment_ & Qt::AlignHCenter)
        x = (width() - textWidth) / 2;
    else if (alignment_ & Qt::AlignRight)
        x = width() - textWidth;
    painter.translate(x, topPadding_);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color_);
    doc_.documentLayout()->draw(&painter, context);
}

} // namespace kv
