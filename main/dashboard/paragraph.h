#pragma once
// A wrapped paragraph made of plain-text runs in different weights (a bold title, then the text).
// The runs are never read as markup, so names from outside show exactly as they are.
#include <QFont>
#include <QTextDocument>
#include <QWidget>

namespace kv {

class Paragraph : public QWidget {
    Q_OBJECT
public:
    struct Run {
        QString text;
        QFont::Weight weight = QFont::Normal;
    };

    explicit Paragraph(QWidget* parent = nullptr);
    // The text lines are at most maxTextWidth wide and centred when alignment says so.
    void setRuns(const QList<Run>& runs);
    void setPixelSize(qreal pixelSize);
    void setColor(const QColor& color);
    void setLineSpacing(qreal extra);
    void setAlignment(Qt::Alignment alignment);
    void setMaxTextWidth(int width);
    // Space above the text, kept with the paragraph (hidden with it).
    void setTopPadding(int padding);

    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    qreal layoutFor(int width) const; // lays the document out; returns its text width

    QList<Run> runs_;
    qreal pixelSize_ = 14;
    QColor color_;
    qreal lineSpacing_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int maxTextWidth_ = QWIDGETSIZE_MAX;
    int topPadding_ = 0;
    mutable QTextDocument doc_;
};

} // namespace kv
