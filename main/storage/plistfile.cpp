#include "storage/plistfile.h"

#include "platform/readfile.h"

namespace kv {

PlistRoot readPlistFile(const QString& path, qint64 maxBytes) {
    const std::optional<QByteArray> data = platform::readRegularFile(path, maxBytes);
    if (!data || data->isEmpty()) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(data->constData(), static_cast<uint32_t>(data->size()), &root);
    return PlistRoot(root);
}

} // namespace kv
