#pragma once
// The session's display for a test: its environment, fixture /proc pieces that say who listens on
// its sockets, and a real X server under a name no list holds.
#include "testutil.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace kt {

// DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR as given (empty: unset) while it lives.
class DisplayEnv {
public:
    explicit DisplayEnv(const QString& display, const QString& wayland = {}, const QString& runtimeDir = {}) {
        set("DISPLAY", display);
        set("WAYLAND_DISPLAY", wayland);
        set("XDG_RUNTIME_DIR", runtimeDir);
    }
    ~DisplayEnv() {
        for (auto it = old_.cbegin(); it != old_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    DisplayEnv(const DisplayEnv&) = delete;
    DisplayEnv& operator=(const DisplayEnv&) = delete;

private:
    void set(const char* name, const QString& value) {
        old_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                          : std::nullopt);
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    QHash<QByteArray, std::optional<QByteArray>> old_;
};

// One line of /proc/net/unix: a stream socket bound to path, listening or an accepted connection.
inline QByteArray netUnixLine(quint64 inode, const QByteArray& path, bool listening = true) {
    return QByteArray("0000000088e2283c: 00000002 00000000 ") + (listening ? "00010000" : "00000000") +
           " 0001 " + (listening ? "01" : "03") + " " + QByteArray::number(inode).rightJustified(5, ' ') +
           (path.isEmpty() ? QByteArray() : " " + path) + "\n";
}

inline bool writeNetUnix(const QString& procRoot, const QByteArray& lines) {
    return writeFile(procRoot + "/net/unix",
                     "Num       RefCount Protocol Flags    Type St Inode Path\n" + lines);
}

// A process of the fixture /proc below procRoot with the given sockets open (fd 3, 4, ...).
inline void fixtureProcess(const QString& procRoot, qint32 pid, const QString& exe, qint64 rssBytes,
                           const QList<quint64>& sockets = {}, qint64 startTicks = 1000) {
    const QString dir = procRoot + "/" + QString::number(pid);
    const QByteArray name = QFile::encodeName(exe.mid(exe.lastIndexOf('/') + 1)).left(15);
    writeFile(dir + "/stat", QByteArray::number(pid) + " (" + name + ") S 1 " + QByteArray::number(pid) +
                                 " 0 0 -1 4194560 0 0 0 0 100 20 0 0 20 0 1 0 " +
                                 QByteArray::number(startTicks) + " 100000000 " +
                                 QByteArray::number(rssBytes / 4096) + " 0\n");
    writeFile(dir + "/cmdline", QFile::encodeName(exe) + '\0');
    QFile::remove(dir + "/exe");
    QFile::link(exe, dir + "/exe");
    QDir(dir + "/fd").removeRecursively();
    QDir().mkpath(dir + "/fd");
    int fd = 3;
    for (const quint64 inode : sockets)
        QFile::link("socket:[" + QString::number(inode) + "]", dir + "/fd/" + QString::number(fd++));
}

// A copy of Xvfb under another name, on a display it picks itself (other tests may hold :77).
class RenamedXvfb {
public:
    explicit RenamedXvfb(const QString& name) : dir_(QDir::tempPath() + "/kelvrin-xvfb-XXXXXX") {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || !dir_.isValid()) return;
        exe_ = dir_.path() + "/" + name;
        if (!QFile::copy(xvfb, exe_)) {
            exe_.clear();
            return;
        }
        QFile::setPermissions(exe_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        // -displayfd: the server writes the number of the display it took once it listens.
        process_.start(exe_, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("64x64x16")});
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(15000))
            out += process_.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok) display_ = QStringLiteral(":%1").arg(number);
    }
    ~RenamedXvfb() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    RenamedXvfb(const RenamedXvfb&) = delete;
    RenamedXvfb& operator=(const RenamedXvfb&) = delete;

    bool found() const { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }
    bool running() const { return !display_.isEmpty() && process_.state() == QProcess::Running; }
    bool stillRunsAfter(int ms) { return !process_.waitForFinished(ms); }
    QString display() const { return display_; }
    QString exe() const { return exe_; }
    qint32 pid() const { return static_cast<qint32>(process_.processId()); }
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QTemporaryDir dir_;
    QString exe_;
    QProcess process_;
    QString display_;
};

} // namespace kt
