#include "platform/userdirs.h"

#include "platform/readfile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <sys/stat.h>

namespace kv::platform {
namespace {

// $XDG_..._HOME belongs to the user whose home it is; another home keeps its own folder.
QString xdgFolder(const char* variable, const QString& home, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    const bool own = home == QDir::homePath();
    return own && value.startsWith(QLatin1Char('/')) ? value
                                                     : home + QLatin1Char('/') + QLatin1String(fallback);
}

QString configFile(const QString& home) {
    return xdgFolder("XDG_CONFIG_HOME", home, ".config") + QStringLiteral("/user-dirs.dirs");
}

QString clean(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The file is read again only when it changes: the storage rules ask for every path they test,
// for the home as given and as its links resolve.
QHash<QString, QString> userDirs(const QString& home) {
    struct Read {
        QString file;
        qint64 time = -2;
        QHash<QString, QString> dirs;
    };
    static QMutex mutex;
    static QHash<QString, Read> byHome;
    const QString file = configFile(home);
    struct stat st {};
    const qint64 time = ::stat(QFile::encodeName(file).constData(), &st) == 0
                            ? static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                            : -1;
    QMutexLocker lock(&mutex);
    if (const auto known = byHome.constFind(home);
        known != byHome.constEnd() && known->file == file && known->time == time)
        return known->dirs;
    QByteArray text;
    // A few lines; a FIFO in its place must not hold the caller.
    if (time >= 0) text = readRegularFile(file, 64 * 1024).value_or(QByteArray());
    if (byHome.size() > 16) byHome.clear(); // tests make many homes; a program has one or two
    Read& read = byHome[home];
    read = {file, time, parseUserDirs(text, home)};
    return read.dirs;
}

} // namespace

QHash<QString, QString> parseUserDirs(const QByteArray& text, const QString& home) {
    QHash<QString, QString> dirs;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QString key = QString::fromUtf8(line.left(eq).trimmed());
        QByteArray value = line.mid(eq + 1).trimmed();
        // The format: "$HOME/Path" or "/absolute/path", in double quotes, with \ escapes.
        if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) continue;
        value = value.mid(1, value.size() - 2);
        QByteArray unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            unescaped += value[i];
        }
        QString path = QString::fromUtf8(unescaped);
        if (path == QLatin1String("$HOME") || path.startsWith(QLatin1String("$HOME/")))
            path = home + path.mid(5);
        else if (!path.startsWith(QLatin1Char('/')))
            continue;
        dirs.insert(key, clean(path));
    }
    return dirs;
}

QStringList personalFolders(const QString& home) {
    const QHash<QString, QString> dirs = userDirs(home);
    QStringList folders;
    const QString homeClean = clean(home);
    for (const char* key :
         {"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR", "XDG_MUSIC_DIR"}) {
        const QString path = dirs.value(QLatin1String(key));
        // A folder switched off points at the home itself; the whole home is not personal work.
        if (!path.isEmpty() && path != homeClean && path != QLatin1String("/") && !folders.contains(path))
            folders << path;
    }
    for (const char* name : {"Documents", "Desktop", "Pictures", "Movies", "Videos", "Music"}) {
        const QString path = home + QLatin1Char('/') + QLatin1String(name);
        if (!folders.contains(path)) folders << path;
    }
    return folders;
}

QString downloadsFolder(const QString& home) {
    const QString path = userDirs(home).value(QStringLiteral("XDG_DOWNLOAD_DIR"));
    if (!path.isEmpty() && path != clean(home) && path != QLatin1String("/")) return path;
    return home + QStringLiteral("/Downloads");
}

QString xdgHomeFolder(const char* variable, const QString& home, const char* fallback) {
    return clean(xdgFolder(variable, home, fallback));
}

QString cacheFolder(const QString& home) {
    const QString path = xdgHomeFolder("XDG_CACHE_HOME", home, ".cache");
    // Pointed at the home itself, every file there would read as a cache.
    if (path == clean(home) || path == QLatin1String("/")) return home + QStringLiteral("/.cache");
    return path;
}

QStringList developerFolders(const QString& home) {
    static const char* const names[] = {"Developer", "src",       "projects", "Projects", "code",
                                        "dev",       "workspace", "git",      "repos"};
    QStringList folders;
    QList<QPair<dev_t, ino_t>> seen;
    for (const char* name : names) {
        const QString path = home + QLatin1Char('/') + QLatin1String(name);
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // ~/code linked to ~/src, or projects and Projects on a file system that ignores case.
        const QPair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (seen.contains(id)) continue;
        seen.append(id);
        folders.append(path);
    }
    return folders;
}

} // namespace kv::platform
