#include "dashboard/symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace kv {
namespace {

QString symbolPath(const QString& name) {
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

// The drawings are tiny and few; read each once.
const QByteArray& symbolSource(const QString& name) {
    static QHash<QString, QByteArray> cache;
    auto it = cache.constFind(name);
    if (it == cache.constEnd()) {
        QFile file(symbolPath(name));
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

bool hasSymbol(const QString& name) {
    return !symbolSource(name).isEmpty();
}

QPixmap symbolPixmap(const QString& name, const QColor& tint, int size, qreal devicePixelRatio) {
    // A symbol without a drawing leaves its place empty and says so; a test keeps every name the
    // pages use drawn, so this is a fault to mend, not a case to paper over with another icon.
    if (!hasSymbol(name)) qWarning("kelvrin: no icon for the symbol \"%s\"", qPrintable(name));
    QByteArray source = symbolSource(name);
    source.replace("currentColor", tint.name(QColor::HexRgb).toLatin1());
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(source);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, device, device));
        if (tint.alpha() < 255) { // a translucent tint fades the whole drawing
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(QRectF(0, 0, device, device), QColor(0, 0, 0, tint.alpha()));
        }
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& tint, int size) {
    QIcon icon;
    icon.addPixmap(symbolPixmap(name, tint, size, 1.0));
    icon.addPixmap(symbolPixmap(name, tint, size, 2.0));
    return icon;
}

} // namespace kv
