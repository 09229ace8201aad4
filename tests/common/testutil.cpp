#include "testutil.h"

#include "core/globals.h"
#include "platform/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt {

QString fixture(const QString& relative) { return QStringLiteral(KELVRIN_FIXTURES "/") + relative; }

QString buildDir() { return QStringLiteral(KELVRIN_BUILD_DIR); }

QString screenshotDir() {
    const QString dir = QStringLiteral(KELVRIN_SOURCE_DIR "/build/screenshots");
    QDir().mkpath(dir);
    return dir;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

bool makeSizedFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = QFile::encodeName(path);
    int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    int rc = bytes > 0 ? ::posix_fallocate(fd, 0, bytes) : 0;
    ::close(fd);
    return rc == 0;
}

bool setMtime(const QString& path, double secondsSince1970) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void useLanguage(const QString& code) { kv::defaults::setString(QStringLiteral("appLang"), code); }

TempHome::TempHome() : dir_(QDir::tempPath() + "/kelvrin-home-XXXXXX") {
    oldHome_ = kv::home;
    kv::initProcessValues(dir_.path(), /*detectTools=*/false);
}

TempHome::~TempHome() {
    if (!oldHome_.isEmpty())
        kv::initProcessValues(oldHome_, false);
}

} // namespace kt
