#pragma once
// Showing things in the desktop's file manager. An item is shown selected in its folder through
// org.freedesktop.FileManager1; where no file manager answers, its folder is opened instead. The
// item itself is never opened: that could start an installer or a script.
#include <QString>
#include <QUrl>
#include <functional>

namespace kv {

// Shows the item at path selected in a file-manager window (asynchronously; never blocks).
void revealInFileManager(const QString& path);
// Opens the Trash (trash:///), else the folder of the home Trash's files.
void openTrashInFileManager();

// The folder that is opened when the file manager cannot show the item: its parent.
QString revealFallbackFolder(const QString& path);

// Tests see what would be opened instead of a window: reveal is true for ShowItems, false for a
// folder or URL opened as it is. An empty function restores the desktop.
using FileManagerSink = std::function<void(const QUrl& url, bool reveal)>;
void setFileManagerForTest(FileManagerSink sink);

} // namespace kv
