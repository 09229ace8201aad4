#pragma once
// Desktop entry files (.desktop) and hicolor icons, as the index of installed apps and the
// uninstaller's Flatpak apps and AppImages read them: the keys of the [Desktop Entry] group, the
// command an Exec line runs, and an icon's files in one theme folder.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv::platform {

// Key to value of the [Desktop Entry] group; localized keys keep their suffix ("Name[ko]").
// Values are unescaped (\s \n \t \r \\); the first of two equal keys counts.
using DesktopKeys = QHash<QString, QString>;

inline constexpr qint64 maxDesktopEntryBytes = 256 * 1024;

DesktopKeys parseDesktopEntry(const QByteArray& text);
// The keys of the first group named group ("Application" for a Flatpak's metadata file).
DesktopKeys parseKeyFileGroup(const QByteArray& text, const QString& group);
// The file at path read as a desktop entry: absent unless it is a regular file of at most
// maxDesktopEntryBytes (a link is refused too unless followLinks).
std::optional<DesktopKeys> readDesktopEntry(const QString& path, bool followLinks);

// The command an Exec value runs: its words with the entry format's quoting undone, the field
// codes (%f, %U, ...) left out and any leading env and VAR=value words too, so the program comes
// first.
QStringList execCommand(const QString& exec);
// The program an Exec value starts: the first word of execCommand; empty when there is none.
QString execProgram(const QString& exec);
// A list value such as Categories: its parts, empty ones dropped.
QStringList desktopList(const QString& value);

// Whether an Icon value is a plain theme icon name: not empty, no "/", not starting with ".".
bool isIconName(const QString& icon);
// The image files of the theme icon name under base/icons/hicolor (every size folder's apps/,
// best for a 64-pixel picture first: 64, 128, 96, 256, 48, 512, the rest, then scalable) and
// base/pixmaps; .png, .svg, .svgz and .xpm. Regular files only, links left out.
QStringList hicolorIconFiles(const QString& base, const QString& name);

} // namespace kv::platform
