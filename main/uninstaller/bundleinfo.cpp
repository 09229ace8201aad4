#include "uninstaller/bundleinfo.h"

#include "storage/plistfile.h"

#include <QFileInfo>

#include <cstdlib>
#include <plist/plist.h>

namespace kv {

std::optional<InfoStrings> readBundleInfo(const QString& bundlePath) {
    if (!QFileInfo(bundlePath).isDir()) return std::nullopt;
    // An Info.plist is a few kilobytes; anything huge is not one.
    const PlistRoot owner =
        readPlistFile(bundlePath + QStringLiteral("/Contents/Info.plist"), 8 * 1024 * 1024);
    if (!owner) return std::nullopt;
    plist_t root = owner.get();
    std::optional<InfoStrings> result;
    if (plist_get_node_type(root) == PLIST_DICT) {
        result.emplace();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root, it, &key, &value);
            if (!key) break;
            if (value && plist_get_node_type(value) == PLIST_STRING) {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(value, &length);
                result->insert(QString::fromUtf8(key),
                               QString::fromUtf8(text, static_cast<qsizetype>(length)));
            }
            std::free(key);
        }
        std::free(it);
    }
    return result;
}

} // namespace kv
