#include "app/autostart.h"

#include "core/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kv {
namespace {

// Marks the entry as one this program wrote, so a file of the same name made by someone else is
// never removed.
const QString ownerKey = QStringLiteral("X-Kelvrin-LoginItem=true");

} // namespace

QString autostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = home + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/kelvrin.desktop");
}

QString autostartExec(const QString& executable) {
    if (executable.isEmpty()) return {};
    for (const QChar c : executable)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    // Inside double quotes the characters ", `, $ and \ take a backslash; the value is a string
    // of the entry, so each backslash is written twice; and a field code starts with %.
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\"); // four in the file: one in the argument
        else if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\" ") + loginItemArgument;
}

QString autostartEntryText(const QString& executable) {
    const QString exec = autostartExec(executable);
    if (exec.isEmpty()) return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kelvrin\n"
                          "Comment=Memory and disk comfort in the tray\n"
                          "Exec=") +
           exec +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n") +
           ownerKey + QLatin1Char('\n');
}

bool registerLoginItem(const QString& executable) {
    const QString text = autostartEntryText(executable);
    if (text.isEmpty()) return false;
    const QString path = autostartEntryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return file.commit();
}

namespace {
bool isOurEntry(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > 64 * 1024) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.contains(ownerKey.toUtf8());
}
} // namespace

bool unregisterLoginItem() {
    const QString path = autostartEntryPath();
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return true;
    if (!isOurEntry(path)) return false;
    return QFile::remove(path);
}

bool loginItemRegistered() {
    return isOurEntry(autostartEntryPath());
}

bool isLoginItemLaunch(const QStringList& arguments) {
    return arguments.mid(1).contains(loginItemArgument);
}

} // namespace kv
