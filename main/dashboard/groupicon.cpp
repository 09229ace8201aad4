#include "dashboard/groupicon.h"

#include "core/grouptexts.h"
#include "dashboard/symbols.h"
#include "platform/apps.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>

namespace kv {
namespace {

// The icon of an app's path: an installed app's own icon (its desktop entry), else the platform's
// icon for the file; null when there is none to give.
QPixmap appIcon(const QString& bundlePath, int side, qreal dpr) {
    static QFileIconProvider provider;
    QIcon icon;
    if (const std::optional<platform::DesktopApp> app = platform::appAtFolder(bundlePath)) {
        const QString file = platform::iconFile(*app, qRound(side * dpr));
        if (!file.isEmpty()) icon = QIcon(file);
        if (icon.isNull() && !app->icon.startsWith(QLatin1Char('/'))) icon = QIcon::fromTheme(app->icon);
        // An app without an icon of its own keeps the group's symbol, not a folder picture.
        if (icon.isNull()) return {};
    } else {
        const QFileInfo info(bundlePath);
        if (!info.exists()) return {};
        icon = provider.icon(info);
    }
    if (icon.isNull()) return {};
    const int device = qRound(side * dpr);
    QPixmap source = icon.pixmap(QSize(device, device));
    if (source.isNull()) return {};
    // Stretched to the square with smooth scaling, whatever size the provider had.
    QPixmap scaled = source.scaled(device, device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

} // namespace

QPixmap groupIcon(const QString& label, const LabelPaths& appPaths, const QColor& tint, int size,
                  qreal devicePixelRatio) {
    const int side = size + 6;
    QPixmap canvas(qRound(side * devicePixelRatio), qRound(side * devicePixelRatio));
    canvas.setDevicePixelRatio(devicePixelRatio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const auto path = appPaths.constFind(label);
    QPixmap picture;
    if (path != appPaths.constEnd()) picture = appIcon(*path, side, devicePixelRatio);
    if (picture.isNull()) picture = symbolPixmap(groupSymbol(label), tint, size, devicePixelRatio);
    const QSizeF shown = picture.deviceIndependentSize();
    painter.drawPixmap(QPointF((side - shown.width()) / 2, (side - shown.height()) / 2), picture);
    return canvas;
}

} // namespace kv
