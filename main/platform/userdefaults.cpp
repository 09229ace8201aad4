#include "platform/userdefaults.h"

#include "platform/ownfiles.h"
#include "platform/readfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace kv::defaults {
namespace {

// A settings file is a few short lines; anything far larger is no settings file of ours.
constexpr qint64 fileLimit = 1024 * 1024;
// How long a write waits for another Kelvrin process that is writing the file at that moment.
constexpr int lockWaitMs = 1000;

QMutex mutex;
QVariantMap registered;
QString path;
Reporter reporter;
QString reported; // the last problem written to the log, so each is reported once

// What the file held when it was last read: its identity, so that an unchanged file is not read
// again on every lookup, and the values QSettings read from it.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};
std::optional<Stamp> loadedStamp;
QByteArray loadedBytes;
QVariantMap storedValues;

// A file changed within the last second may change again with the same stamp (time stamps
// are coarser than writes), so its stamp alone is not trusted.
bool settled(const Stamp& stamp) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::max(stamp.mtime.tv_sec, stamp.ctime.tv_sec) < now.tv_sec - 1;
}

void report(const QString& problem) {
    if (problem == reported) return;
    reported = problem;
    if (reporter) reporter(QStringLiteral("settings: ") + problem);
}

// The file as it lies now: absent, readable (its bytes), or something else in its place.
struct FileNow {
    enum State { absent, regular, unusable } state = absent;
    QByteArray bytes;
    std::optional<Stamp> stamp;
    QString problem;
};

FileNow lookAtFile(bool wantBytes) {
    FileNow now;
    struct stat st {};
    // A settings file kept elsewhere through a link is still read; what the link leads to must
    // be a regular file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int err = errno;
        struct stat link {};
        if (err == ENOENT && ::lstat(QFile::encodeName(path).constData(), &link) != 0) return now;
        now.state = FileNow::unusable;
        now.problem = path + QStringLiteral(" cannot be read (") +
                      QString::fromStdString(std::generic_category().message(err)) + QLatin1Char(')');
        return now;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > fileLimit) {
        now.state = FileNow::unusable;
        now.problem = path + (S_ISREG(st.st_mode) ? QStringLiteral(" is too large")
                                                  : QStringLiteral(" is not a regular file"));
        return now;
    }
    now.state = FileNow::regular;
    now.stamp = Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    if (!wantBytes) return now;
    // Opened without waiting: it may have been replaced by a FIFO since the look above.
    std::optional<QByteArray> bytes = platform::readRegularFile(path, fileLimit);
    if (!bytes) {
        now.state = FileNow::unusable;
        now.stamp.reset();
        now.problem = path + QStringLiteral(" cannot be read");
        return now;
    }
    now.bytes = std::move(*bytes);
    return now;
}

// QSettings reads and writes its INI format only on a copy in a private folder of ours, never
// on the file itself: it would open a FIFO there blocking, read a link to /dev/zero without
// end and wait without bound for its lock file.
class WorkingCopy {
public:
    explicit WorkingCopy(const QByteArray& bytes)
        : dir_(QDir::tempPath() + QStringLiteral("/kelvrin-settings-XXXXXX")) {
        if (!dir_.isValid()) return;
        const QString file = dir_.filePath(QStringLiteral("settings.conf"));
        if (!bytes.isEmpty()) {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return;
        }
        settings_.emplace(file, QSettings::IniFormat);
    }
    bool valid() const { return settings_.has_value(); }
    QSettings& settings() { return *settings_; }
    QVariantMap all() {
        QVariantMap map;
        for (const QString& key : settings_->allKeys())
            map.insert(key, settings_->value(key));
        return map;
    }
    // The text QSettings wrote, after sync().
    std::optional<QByteArray> bytes() {
        // Nothing to write leaves no file: the settings are empty.
        if (!QFileInfo::exists(settings_->fileName())) return QByteArray();
        return platform::readRegularFile(settings_->fileName(), fileLimit);
    }

private:
    QTemporaryDir dir_;
    std::optional<QSettings> settings_;
};

// The stored values, read again only when the file has changed.
const QVariantMap& stored() {
    FileNow now = lookAtFile(false);
    if (now.state == FileNow::regular && loadedStamp && now.stamp == loadedStamp && settled(*loadedStamp))
        return storedValues;
    if (now.state == FileNow::regular) now = lookAtFile(true);
    if (now.state == FileNow::regular && loadedStamp && now.bytes == loadedBytes) {
        loadedStamp = now.stamp;
        return storedValues;
    }
    loadedStamp.reset();
    storedValues.clear();
    if (now.state == FileNow::unusable) {
        report(now.problem + QStringLiteral("; the defaults are used"));
        return storedValues;
    }
    if (now.state == FileNow::absent) return storedValues;
    WorkingCopy copy(now.bytes);
    if (!copy.valid()) {
        report(QStringLiteral("no private folder to read ") + path + QStringLiteral(" in"));
        return storedValues;
    }
    reported.clear();
    storedValues = copy.all();
    loadedStamp = now.stamp;
    loadedBytes = now.bytes;
    return storedValues;
}

QVariant lookup(const QString& key) {
    const QVariantMap& map = stored();
    const auto found = map.constFind(key);
    if (found != map.constEnd()) return *found;
    return registered.value(key);
}

// One change written under the lock other Kelvrin processes take: the file is read afresh, the
// change applied to what it holds, and the file replaced at once. What is in the file's place
// when it is no regular file is left as it is, and the change is reported, not saved.
void change(const QString& key, const std::optional<QVariant>& value) {
    // No settings file yet (nothing set the home): a lock beside an empty name would be made in
    // whatever folder the program was started from.
    if (path.isEmpty()) return;
    const QString what = key + QStringLiteral(" not saved");
    QDir().mkpath(QFileInfo(path).absolutePath());
    platform::FileLock lock(path + QStringLiteral(".lock"), platform::FileLock::exclusive, lockWaitMs);
    if (!lock.held()) {
        if (reporter)
            reporter(QStringLiteral("settings: the lock ") + path +
                     QStringLiteral(".lock could not be had, ") + what);
        return;
    }
    const FileNow now = lookAtFile(true);
    if (now.state == FileNow::unusable) {
        if (reporter) reporter(QStringLiteral("settings: ") + now.problem + QStringLiteral(", ") + what);
        return;
    }
    WorkingCopy copy(now.bytes);
    if (!copy.valid()) {
        if (reporter) reporter(QStringLiteral("settings: no private folder to write in, ") + what);
        return;
    }
    if (value)
        copy.settings().setValue(key, *value);
    else
        copy.settings().remove(key);
    copy.settings().sync();
    const std::optional<QByteArray> text =
        copy.settings().status() == QSettings::NoError ? copy.bytes() : std::nullopt;
    QSaveFile out(path);
    if (!text || !out.open(QIODevice::WriteOnly) || out.write(*text) != text->size() || !out.commit()) {
        if (reporter)
            reporter(QStringLiteral("settings: ") + path + QStringLiteral(" could not be written, ") + what);
        return;
    }
    storedValues = copy.all();
    loadedBytes = *text;
    const FileNow written = lookAtFile(false);
    loadedStamp = written.state == FileNow::regular ? written.stamp : std::nullopt;
}

} // namespace

QString filePath() {
    QMutexLocker lock(&mutex);
    return path;
}

void setFilePath(const QString& p) {
    QMutexLocker lock(&mutex);
    path = p;
    loadedStamp.reset();
    storedValues.clear();
    reported.clear();
}

void setReporter(Reporter r) {
    QMutexLocker lock(&mutex);
    reporter = std::move(r);
}

bool hasValue(const QString& key) {
    QMutexLocker lock(&mutex);
    return stored().contains(key);
}

bool boolValue(const QString& key) {
    QMutexLocker lock(&mutex);
    const QVariant v = lookup(key);
    if (!v.isValid()) return false;
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes")) return true;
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
    change(key, QVariant(value));
}

void setInt(const QString& key, qint64 value) {
    QMutexLocker lock(&mutex);
    change(key, QVariant(value));
}

void setString(const QString& key, const QString& value) {
    QMutexLocker lock(&mutex);
    change(key, QVariant(value));
}

void remove(const QString& key) {
    QMutexLocker lock(&mutex);
    change(key, std::nullopt);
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
