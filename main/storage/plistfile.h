#pragma once
// Reading a few values from a property list (XML or binary), for the device metadata of
// simulators and the Info.plist of app bundles. The files come from anywhere, so the reader is our
// own and reads only what is asked for: the named keys of the top-level dictionary. It never
// descends into nested values (in the XML form they are stepped over without recursion), keeps no
// more than the values asked for, and whatever the bytes, a file it cannot read is simply absent.
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

struct PlistValue {
    enum class Kind { string, number, date };
    Kind kind = Kind::string;
    QString text;      // string
    double number = 0; // number (an integer or a real); date: seconds since 1970
};
// Key to value; a key asked for is missing when the dictionary lacks it or holds no string,
// number or date under it.
using PlistValues = QHash<QString, PlistValue>;

// The values of keys in the top-level dictionary of the property list in data; absent when data
// is no property list whose top is a dictionary, or what was read of it is damaged.
std::optional<PlistValues> parsePlist(QByteArrayView data, const QStringList& keys);

// The same for the file at path, when it is a regular file of at most maxBytes. Never blocks on a
// FIFO or a device in its place.
std::optional<PlistValues> readPlistFile(const QString& path, qint64 maxBytes, const QStringList& keys);

} // namespace kv
