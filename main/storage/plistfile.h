#pragma once
// Reading a property list (XML or binary) from a file, for the device metadata of simulators and
// the Info.plist of app bundles.
#include <QString>

#include <memory>
#include <plist/plist.h>

namespace kv {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistRoot = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The root of the property list at path, when it is a regular file of at most maxBytes that
// parses; null otherwise. Never blocks on a FIFO or a device in its place.
PlistRoot readPlistFile(const QString& path, qint64 maxBytes);

} // namespace kv
