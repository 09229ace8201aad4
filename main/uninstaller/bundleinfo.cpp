/*
 * Turns a bundle's Info.plist into a plain map of strings. The plist reader does the parsing, and
 * a value of another type is left out, so a caller sees it as a missing key.
 */
#include "uninstaller/bundleinfo.h"

#include "storage/plistfile.h"

#include <QFileInfo>

namespace kv {

std::optional<InfoStrings> readBundleInfo(const QString& bundlePath) {
    if (!QFileInfo(bundlePath).isDir()) return std::nullopt;
    static const QStringList keys = {
        QStringLiteral("CFBundleIdentifier"),
        QStringLiteral("CFBundleDisplayName"),
        QStringLiteral("CFBundleName"),
        QStringLiteral("CFBundleShortVersionString"),
        QStringLiteral("NSHumanReadableCopyright"),
        QStringLiteral("LSApplicationCategoryType"),
        QStringLiteral("CFBundleGetInfoString"),
        QStringLiteral("CFBundleIconFile"),
    };
    // An Info.plist is a few kilobytes; anything huge is not one.
    const std::optional<PlistValues> values =
        readPlistFile(bundlePath + QStringLiteral("/Contents/Info.plist"), 8 * 1024 * 1024, keys);
    if (!values) return std::nullopt;
    InfoStrings strings;
    // A dictionary without a single matching string still yields a map, an empty one; nullopt is
    // kept for a folder or plist that could not be read.
    for (auto it = values->constBegin(); it != values->constEnd(); ++it)
        if (it->kind == PlistValue::Kind::string) strings.insert(it.key(), it->text);
    return strings;
}

} // namespace kv
