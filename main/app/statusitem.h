#pragma once
// The status item: the gauge picture, a short title and a tooltip, shown in the system tray when
// the desktop has one. The state is kept either way, so the logic runs the same without a tray.
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace kv {

class StatusItem : public QObject {
    Q_OBJECT
public:
    // withTray: show the item in the system tray (the graphical application); otherwise only the
    // state is kept (the --menu mode, tests). available tells whether a tray is there right now.
    explicit StatusItem(bool withTray, std::function<bool()> available = trayAvailableNow,
                        QObject* parent = nullptr);
    // Whether the desktop has a system tray at this moment.
    static bool trayAvailableNow();
    ~StatusItem() override;

    // Whether a tray is there to show the item right now.
    bool trayAvailable() const;
    QSystemTrayIcon* tray() const { return tray_; }

    // The memory level the picture shows; a new level draws a new picture.
    void setGaugeLevel(int level);
    int gaugeLevel() const { return level_; }
    // The title a menu-bar item shows beside its picture; a tray shows it on the picture.
    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setToolTip(const QString& text);
    QString toolTip() const { return toolTip_; }
    void setMenu(QMenu* menu);
    // Where the tray shows the item; empty when unknown.
    QRect geometry() const;

signals:
    // The item was clicked (the menu is opened on a click, as on a menu bar).
    void clicked();

private:
    void redraw();

    std::function<bool()> available_;
    QSystemTrayIcon* tray_ = nullptr;
    int level_ = -1;
    QString title_;
    QString toolTip_;
    QString drawnBadge_;
    int drawnLevel_ = -2;
};

} // namespace kv
