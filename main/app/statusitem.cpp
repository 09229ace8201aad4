#include "app/statusitem.h"

#include "app/statusicon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace kv {

StatusItem::StatusItem(bool withTray, std::function<bool()> available, QObject* parent)
    : QObject(parent), available_(std::move(available)) {
    if (!withTray) return;
    // Made even when no tray is there yet: Qt adds the item once a tray appears (a desktop's tray
    // often starts after the programs of the session).
    tray_ = new QSystemTrayIcon(this);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit clicked();
    });
}

StatusItem::~StatusItem() = default;

bool StatusItem::trayAvailableNow() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool StatusItem::trayAvailable() const {
    return tray_ && available_ && available_();
}

void StatusItem::setGaugeLevel(int level) {
    level_ = level;
    redraw();
}

void StatusItem::setTitle(const QString& title) {
    title_ = title;
    redraw();
}

void StatusItem::setToolTip(const QString& text) {
    toolTip_ = text;
    if (tray_) tray_->setToolTip(text);
}

void StatusItem::setMenu(QMenu* menu) {
    if (tray_) tray_->setContextMenu(menu);
}

QRect StatusItem::geometry() const {
    return tray_ ? tray_->geometry() : QRect();
}

void StatusItem::redraw() {
    if (!tray_ || level_ < 0) return;
    // The picture changes only with the level or with what the badge shows.
    const QString badge = gaugeBadgeText(title_);
    if (level_ == drawnLevel_ && badge == drawnBadge_) return;
    drawnLevel_ = level_;
    drawnBadge_ = badge;
    tray_->setIcon(gaugeIcon(level_, title_));
    if (!tray_->isVisible()) tray_->show();
}

} // namespace kv
