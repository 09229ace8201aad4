#pragma once
// The login item: an XDG autostart entry (~/.config/autostart/kelvrin.desktop) whose command
// carries an argument that marks the launch as a login-item launch.
#include <QString>
#include <QStringList>

namespace kv {

inline const QString loginItemArgument = QStringLiteral("--login-item");

// $XDG_CONFIG_HOME/autostart/kelvrin.desktop, with ~/.config when the variable is unset or not absolute.
QString autostartEntryPath();

// The Exec value that starts executable as a login item, quoted as desktop entries require;
// empty when the path cannot be written safely (a line break or another control character).
QString autostartExec(const QString& executable);
QString autostartEntryText(const QString& executable);

// Writes the entry for executable; false when it could not be written.
bool registerLoginItem(const QString& executable);
// Removes the entry when it is ours; false when another file is in its place or removal failed.
bool unregisterLoginItem();
bool loginItemRegistered();

// Whether the arguments mark a launch by the login item.
bool isLoginItemLaunch(const QStringList& arguments);

} // namespace kv
