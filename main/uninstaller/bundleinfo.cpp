#include "uninstaller/bundleinfo.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <plist/plist.h>

namespace kv {

std::optional<InfoStrings> readBundleInfo(const QString& bundlePath) {
    if (!QFileInfo(bundlePath).isDir()) return std::nullopt;
    QFile file(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // An Info.plist is a few kilobytes; anything huge is not one.
    constexpr qint64 limit = 8 * 1024 * 1024;
    if (file.size() > limit) return std::nullopt;
    const QByteArray data = file.readAll();
    if (data.isEmpty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return std::nullopt;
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
    plist_free(root);
    return result;
}

} // namespace kv
