#pragma once
// The padded panel the pages put their parts on: a rounded, lightly outlined surface that
// stretches to the width it is given and keeps its content on the leading edge.
#include <QWidget>

class QVBoxLayout;

namespace kv {

class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* content = nullptr, QWidget* parent = nullptr);
    // The content's layout; pages may add more widgets to it.
    QVBoxLayout* body() const { return body_; }
    void setContent(QWidget* content);

    static constexpr int padding = 26;
    static constexpr qreal radius = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* body_;
};

// A card whose content takes its full width and the height its wrapped texts need (the card's
// own top-left alignment would size the content by its size hint and cut wrapped lines), with
// content in it when one is given.
Card* fullWidthCard(QWidget* content = nullptr);

} // namespace kv
