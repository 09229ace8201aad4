#pragma once
// The status menu's widgets: the score header, the wrapping text rows and the score bar, and the
// QMenu made from a MenuModel.
#include "app/menumodel.h"

#include <QMenu>
#include <QPointer>
#include <functional>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

namespace kv {

inline constexpr int menuViewWidth = 270;

// Draws the bar into rect (h high, w wide) with the painter: a faint track and the coloured fill.
void drawScoreBar(QPainter& painter, int score, const QRectF& rect, double h, double w);
// The header: band label, the score with " / 100", and the score bar below; 270 x 58.
QWidget* makeHeaderView(int score, QWidget* parent = nullptr);
// A wrapping row 270 wide, as tall as its text needs; the text is always shown as plain text.
QWidget* makeTextRowView(const QString& text, bool secondary, QWidget* parent = nullptr);

class StatusMenu : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(MenuCommand, int tag)>;
    StatusMenu(Handler handler, QObject* parent = nullptr);
    ~StatusMenu() override;

    QMenu* menu() const { return menu_; }
    // Empties the menu and fills it from the model.
    void setModel(const MenuModel& model);
    // Shows a newer model: while the menu is open its views are replaced in place, so it stays
    // open; otherwise the same as setModel.
    void updateModel(const MenuModel& model);
    const MenuModel& model() const { return model_; }

signals:
    void aboutToShow();

private:
    void fill(QMenu* menu, const QList<MenuEntry>& entries);

    Handler handler_;
    QMenu* menu_;
    MenuModel model_;
};

} // namespace kv
