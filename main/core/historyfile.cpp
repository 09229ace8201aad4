#include "core/historyfile.h"

#include "core/globals.h"
#include "core/history.h"
#include "platform/ownfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::historyfile {
namespace {

using platform::UniqueFd;

// At most the last readLimit bytes, from a descriptor of a regular file; cut tells whether the
// file held more.
std::optional<QByteArray> readTail(int fd, bool* cut) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    const qint64 size = info.st_size;
    const qint64 from = size > readLimit ? size - readLimit : 0;
    *cut = from > 0;
    QByteArray data;
    data.resize(static_cast<qsizetype>(std::min(size, readLimit)));
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, static_cast<size_t>(data.size() - got), from + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    data.truncate(got);
    if (from > 0) {
        // The first line was cut by the limit: it starts after the first line feed.
        const qsizetype feed = data.indexOf('\n');
        data = feed < 0 ? QByteArray() : data.mid(feed + 1);
    }
    return data;
}

// The records of the history file at a descriptor of it.
LoadedHistory loadFrom(int fd) {
    LoadedHistory loaded;
    const std::optional<QByteArray> tail = readTail(fd, &loaded.cut);
    if (!tail) return loaded;
    loaded.readable = true;
    const QByteArray& data = *tail;
    const qsizetype estimate = static_cast<qsizetype>(data.count('\n')) + 1;
    loaded.records.reserve(estimate);
    loaded.lines.reserve(estimate);
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0) end = data.size();
        if (end > start) {
            // Each line on its own: a cut-off append or a stray byte costs only that line.
            const QByteArray line = data.mid(start, end - start);
            if (auto record = HistoryRecord::fromJsonLine(line)) {
                loaded.records.append(std::move(*record));
                loaded.lines.append(line);
            }
        }
        start = end + 1;
    }
    return loaded;
}

// The dashboard and the reboot advice read the file on every refresh, while it changes at most
// every few minutes: the records last read are given again while the file is the same one, of the
// same size and change times. Only a file whose change time lay a second before that read counts as
// settled, since a change within the file system's timestamp step could keep its times.
struct FileStamp {
    QString path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp of(const QString& path, const struct stat& info) {
        return {path, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return path == o.path && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct ReadCache {
    QMutex mutex;
    std::optional<FileStamp> stamp;
    QList<HistoryRecord> records;
};

ReadCache& readCache() {
    static ReadCache cache;
    return cache;
}

} // namespace

QString lockPath() {
    return History::path() + QStringLiteral(".lock");
}

void makeSupportDir() {
    QDir().mkpath(supportDir);
}

LoadedHistory loadUnlocked() {
    const UniqueFd fd = platform::openRegularFile(History::path(), O_RDONLY);
    if (!fd.valid()) {
        LoadedHistory loaded;
        loaded.readable = errno == ENOENT;
        return loaded;
    }
    return loadFrom(fd.get());
}

QList<HistoryRecord> loadForReading() {
    const QString file = History::path();
    const UniqueFd fd = platform::openRegularFile(file, O_RDONLY);
    if (!fd.valid()) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {};
    const FileStamp stamp = FileStamp::of(file, info);
    ReadCache& cache = readCache();
    {
        QMutexLocker guard(&cache.mutex);
        if (cache.stamp && *cache.stamp == stamp) return cache.records;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) < now.tv_sec - 1;
    const LoadedHistory loaded = loadFrom(fd.get());
    QMutexLocker guard(&cache.mutex);
    if (settled && loaded.readable) {
        cache.stamp = stamp;
        cache.records = loaded.records;
    } else {
        cache.stamp.reset();
        cache.records.clear();
    }
    return loaded.records;
}

bool appendUnlocked(const HistoryRecord& record) {
    const std::optional<QByteArray> encoded = record.toJsonLine();
    if (!encoded) return false;
    UniqueFd fd = platform::openRegularFile(History::path(), O_RDWR | O_CREAT | O_APPEND);
    if (!fd.valid()) return false;
    QByteArray bytes;
    bytes.reserve(encoded->size() + 2);
    // A last line without its line feed (an interrupted write) must not swallow this record.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        char last = '\n';
        if (::pread(fd.get(), &last, 1, info.st_size - 1) == 1 && last != '\n') bytes += '\n';
    }
    bytes += *encoded;
    bytes += '\n';
    const bool ok = platform::writeAll(fd.get(), bytes);
    return fd.close() && ok;
}

bool rewriteUnlocked(const QList<QByteArray>& lines) {
    QByteArray text;
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 1;
    text.reserve(size);
    for (const QByteArray& line : lines) {
        text += line;
        text += '\n';
    }
    // A temporary file renamed over the old one: a reader sees the old file or the new one.
    QSaveFile file(History::path());
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void forgetReadCache() {
    ReadCache& cache = readCache();
    QMutexLocker cacheGuard(&cache.mutex);
    cache.stamp.reset();
    cache.records.clear();
}

} // namespace kv::historyfile

namespace kv::History {

using platform::FileLock;

QString path() {
    // Follows supportDir, which main sets once at start (and tests point at their own home).
    return supportDir + QStringLiteral("/history.jsonl");
}

QList<HistoryRecord> load() {
    if (!QFileInfo::exists(path()) && !QFileInfo(path()).isSymLink()) return {};
    // Shared when to be had at once; the dashboard reads on the main thread and never waits.
    FileLock lock(historyfile::lockPath(), FileLock::shared, 0);
    return historyfile::loadForReading();
}

bool append(const HistoryRecord& record) {
    historyfile::makeSupportDir();
    FileLock lock(historyfile::lockPath(), FileLock::exclusive, historyfile::writerLockWaitMs);
    if (!lock.held()) return false;
    return historyfile::appendUnlocked(record);
}

} // namespace kv::History
