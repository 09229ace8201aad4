#pragma once
// The user's settings store (the Mac's user defaults): a per-user key-value file that survives
// restarts, plus defaults registered at launch that are used while a key holds nothing.
// The file's path is set by the process-wide start-up values, so a test home has its own store.
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kv::defaults {

// The settings file (main sets home + "/.config/Kelvrin/Kelvrin.conf").
QString filePath();
void setFilePath(const QString& path);

bool hasValue(const QString& key);
// false when nothing is stored and no default is registered.
bool boolValue(const QString& key);
// 0 when nothing is stored or the value is no number.
qint64 intValue(const QString& key);
// empty when nothing is stored.
QString stringValue(const QString& key);

void setBool(const QString& key, bool value);
void setInt(const QString& key, qint64 value);
void setString(const QString& key, const QString& value);
void remove(const QString& key);

// Registration is kept in memory only; it is not stored.
void registerDefaults(const QVariantMap& values);
void clearRegisteredForTest();

} // namespace kv::defaults
