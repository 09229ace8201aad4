#pragma once
// A large filled button in a tint colour with white text, and a spinner that shows while the
// button's work is under way.
#include <QPushButton>
#include <QVariantAnimation>

namespace kv {

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    QColor tint() const { return tint_; }
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    void setMinimumLabelWidth(int width);
    void setLabelPixelSize(qreal size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpin();

    QColor tint_;
    bool busy_ = false;
    int minLabelWidth_ = 0;
    qreal labelSize_ = 17;
    qreal angle_ = 0;
    QVariantAnimation spin_;
};

} // namespace kv
