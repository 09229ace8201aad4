#pragma once
// The user's personal folders as the desktop names them (user-dirs.dirs: XDG_DOCUMENTS_DIR and
// its kin), which on a Korean desktop are ~/문서, ~/다운로드 ...; the English names stand in
// where the file names none.
#include <QHash>
#include <QString>
#include <QStringList>

namespace kv::platform {

// The folders whose contents are the user's own work, never listed or moved by a cleanup:
// documents, desktop, pictures, videos and music of user-dirs.dirs, and always the English
// Documents, Desktop, Pictures, Movies, Videos and Music. A key that names the home folder
// itself (the desktop's way to switch a folder off) gives nothing.
QStringList personalFolders(const QString& home);
// The Downloads folder: XDG_DOWNLOAD_DIR, else home/Downloads.
QString downloadsFolder(const QString& home);

// $XDG_<...>_HOME named by variable when it is absolute and home is the user's own (another home
// keeps its own folder), else home/fallback; without trailing slashes.
QString xdgHomeFolder(const char* variable, const QString& home, const char* fallback);

// The folder apps keep their caches in, the Mac's ~/Library/Caches: $XDG_CACHE_HOME when it is
// absolute and home is the user's own, else home/.cache.
QString cacheFolder(const QString& home);
// The folders developers keep their projects in, the Mac's ~/Developer: ~/Developer and the usual
// Linux ones (~/src, ~/projects, ~/Projects, ~/code, ~/dev, ~/workspace, ~/git, ~/repos), those
// that exist, in this order; a folder reached a second time through a link is left out.
QStringList developerFolders(const QString& home);

// The values of one user-dirs.dirs text: key (XDG_..._DIR) to absolute path, $HOME replaced.
QHash<QString, QString> parseUserDirs(const QByteArray& text, const QString& home);

} // namespace kv::platform
