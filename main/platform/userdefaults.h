#pragma once
// The user's settings store (the Mac's user defaults): a per-user key-value file that survives
// restarts, plus defaults registered at launch that are used while a key holds nothing.
// The file's path is set by the process-wide start-up values, so a test home has its own store.
// Whatever lies in the file's place or its lock's, nothing here blocks: a file that is no
// regular file reads as absent, and a write whose lock cannot be had soon is reported and dropped.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace kv::defaults {

// The settings file (main sets home + "/.config/Kelvrin/Kelvrin.conf").
QString filePath();
void setFilePath(const QString& path);

// Where problems with the file go (the log): an unusable file once, each change not saved.
using Reporter = std::function<void(const QString& message)>;
void setReporter(Reporter reporter);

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
