#include "core/settings.h"

#include "core/globals.h"
#include "core/queue.h"
#include "platform/ownfiles.h"
#include "platform/userdefaults.h"

#include <QRegularExpression>

namespace kv::Settings {

bool alerts() {
    return defaults::boolValue(QStringLiteral("alerts"));
}
void setAlerts(bool on) {
    defaults::setBool(QStringLiteral("alerts"), on);
}

bool autoKill() {
    return defaults::boolValue(QStringLiteral("autoKill"));
}
void setAutoKill(bool on) {
    defaults::setBool(QStringLiteral("autoKill"), on);
}

qint64 keep() {
    // Nothing stored, no number, 0 or a negative count all mean the default of two.
    const qint64 n = defaults::intValue(QStringLiteral("keepInstallers"));
    return n <= 0 ? 2 : n;
}
void setKeep(qint64 n) {
    defaults::setInt(QStringLiteral("keepInstallers"), n);
}

int maxHeavy() {
    return readMaxHeavy();
}
bool setMaxHeavy(int n) {
    return writeMaxHeavy(n);
}

QString aiRelay() {
    return defaults::stringValue(QStringLiteral("aiRelay")).trimmed();
}

} // namespace kv::Settings

namespace kv {

int readMaxHeavy() {
    // The same careful read as the queue's state files: heavy.sh shares this folder.
    const std::optional<QString> text = readStateFile(heavyDir + QStringLiteral("/max"));
    if (!text) return 1;
    const QString number = text->trimmed();
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(number).hasMatch()) return 1;
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    if (!ok || n < 1 || n > 4) return 1;
    return static_cast<int>(n);
}

bool writeMaxHeavy(qint64 n) {
    // Written through a temporary file that replaces max, so heavy.sh never reads half a number;
    // and only in a heavy/ of our own, never through a link or into another user's folder.
    const platform::UniqueFd folder = openQueueFolder();
    if (!folder.valid()) return false;
    return platform::replaceFileAt(folder.get(), "max", QByteArray::number(n) + '\n', 0644) == 0;
}

} // namespace kv
