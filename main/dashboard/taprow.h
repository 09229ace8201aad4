#pragma once
// A row of a list that a tap chooses: a left press and a release inside it report the row's key,
// and so do Space and Return while it has the focus (Tab reaches it).
#include <QString>
#include <QWidget>

namespace kv {

class TapRow : public QWidget {
    Q_OBJECT
public:
    explicit TapRow(QWidget* parent = nullptr);
    const QString& raw() const { return raw_; }

signals:
    void tapped(const QString& raw);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QString raw_;

private:
    bool pressed_ = false;
};

} // namespace kv
