#pragma once
// A row of a list that a tap chooses: a left press and a release inside it report the row's key.
#include <QString>
#include <QWidget>

namespace kv {

class TapRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    const QString& raw() const { return raw_; }

signals:
    void tapped(const QString& raw);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QString raw_;

private:
    bool pressed_ = false;
};

} // namespace kv
