#include "platform/userdefaults.h"

#include <QMutex>
#include <QSettings>
#include <memory>

namespace kv::defaults {
namespace {
QMutex mutex;
std::unique_ptr<QSettings> store;
QVariantMap registered;
QString path;

// One QSettings object for the current home; made again when the home changes (tests).
QSettings& settings() {
    if (!store || store->fileName() != path)
        store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    else
        store->sync(); // see changes written by another process (the command line, the app)
    return *store;
}

QVariant lookup(const QString& key) {
    QSettings& s = settings();
    if (s.contains(key))
        return s.value(key);
    return registered.value(key);
}
} // namespace

QString filePath() {
    QMutexLocker lock(&mutex);
    return path;
}

void setFilePath(const QString& p) {
    QMutexLocker lock(&mutex);
    path = p;
    store.reset();
}

bool hasValue(const QString& key) {
    QMutexLocker lock(&mutex);
    return settings().contains(key);
}

bool boolValue(const QString& key) {
    QMutexLocker lock(&mutex);
    const QVariant v = lookup(key);
    if (!v.isValid())
        return false;
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes"))
        return true;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n != 0;
}

qint64 intValue(const QString& key) {
    QMutexLocker lock(&mutex);
    const QVariant v = lookup(key);
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QString stringValue(const QString& key) {
    QMutexLocker lock(&mutex);
    return lookup(key).toString();
}

void setBool(const QString& key, bool value) {
    QMutexLocker lock(&mutex);
    settings().setValue(key, value);
    settings().sync();
}

void setInt(const QString& key, qint64 value) {
    QMutexLocker lock(&mutex);
    settings().setValue(key, value);
    settings().sync();
}

void setString(const QString& key, const QString& value) {
    QMutexLocker lock(&mutex);
    settings().setValue(key, value);
    settings().sync();
}

void remove(const QString& key) {
    QMutexLocker lock(&mutex);
    settings().remove(key);
    settings().sync();
}

void registerDefaults(const QVariantMap& values) {
    QMutexLocker lock(&mutex);
    for (auto it = values.begin(); it != values.end(); ++it)
        registered.insert(it.key(), it.value());
}

void clearRegisteredForTest() {
    QMutexLocker lock(&mutex);
    registered.clear();
}

} // namespace kv::defaults
