/*
 * Asks the desktop's file manager over D-Bus to select an item, and opens the parent folder when
 * there is no session bus or the call fails. A test sink, when set, takes each request before the
 * bus or desktop is touched.
 */
#include "dashboard/reveal.h"

#include "platform/trash.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace kv {
namespace {

// An empty function counts as false, which means the real desktop is used.
FileManagerSink& testSink() {
    static FileManagerSink sink;
    return sink;
}

void openFolder(const QUrl& url) {
    if (testSink()) {
        testSink()(url, false);
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace

void setFileManagerForTest(FileManagerSink sink) {
    testSink() = std::move(sink);
}

QString revealFallbackFolder(const QString& path) {
    // Works on the path's text, so the item need not exist: /a/b.txt gives /a. A path ending in a
    // slash counts as a folder with no file name, so /a/b/ gives /a/b.
    return QFileInfo(path).absolutePath();
}

void revealInFileManager(const QString& path) {
    // Relative and empty paths are ignored; their parent would otherwise depend on the process's
    // working directory.
    if (!path.startsWith(QLatin1Char('/'))) return;
    const QUrl item = QUrl::fromLocalFile(path);
    const QUrl folder = QUrl::fromLocalFile(revealFallbackFolder(path));
    if (testSink()) {
        testSink()(item, true);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, not paths, so a space goes out as %20. The second argument is the
    // startup id.
    call << QStringList{item.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous with a bound: a desktop without the service answers with an error, and the
    // parent folder opens instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* w) {
                         // The reply arrives after the function has returned, so the lambda holds
                         // its own copy of the folder.
                         if (w->isError()) openFolder(folder);
                         w->deleteLater();
                     });
}

void openTrashInFileManager() {
    if (testSink()) {
        testSink()(QUrl(QStringLiteral("trash:///")), false);
        return;
    }
    // Not every desktop handles trash:///; the folder of the home Trash's files always opens.
    if (!QDesktopServices::openUrl(QUrl(QStringLiteral("trash:///"))))
        QDesktopServices::openUrl(QUrl::fromLocalFile(platform::homeTrashDir() + QStringLiteral("/files")));
}

} // namespace kv
