#pragma once
// An app bundle's Info.plist (XML or binary): the string values of the keys the uninstaller reads,
// since each of them is taken only when it holds a string.
#include <QHash>
#include <QString>
#include <optional>

namespace kv {

using InfoStrings = QHash<QString, QString>;

// The string values of path/Contents/Info.plist under CFBundleIdentifier, CFBundleDisplayName,
// CFBundleName, CFBundleShortVersionString, NSHumanReadableCopyright, LSApplicationCategoryType,
// CFBundleGetInfoString and CFBundleIconFile; absent when path is no folder or the file is
// missing, too large, unreadable or not a dictionary.
std::optional<InfoStrings> readBundleInfo(const QString& bundlePath);

} // namespace kv
