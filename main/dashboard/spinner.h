#pragma once
// The indeterminate progress indicator: a turning arc, animated only while it is on screen.
#include <QVariantAnimation>
#include <QWidget>

namespace kv {

// The turn of a spinner's arc: once round every 0.9 s without end, angle following it and widget
// repainted at every step. Started and stopped by its owner.
void setUpSpinnerTurn(QVariantAnimation& turn, QWidget* widget, qreal& angle);

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 28, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {diameter_, diameter_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    qreal angle_ = 0;
    QVariantAnimation turn_;
};

} // namespace kv
