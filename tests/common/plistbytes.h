#pragma once
// Property lists for the tests of their readers: as libplist writes them (an implementation not
// our own), and what no writer makes, built byte by byte: binary ones with forged counts, offsets
// and references, and XML and binary ones nested very deep.
#include <QByteArray>
#include <QList>
#include <cstdlib>
#include <plist/plist.h>

namespace kt {

// The bytes libplist writes for node, binary or XML (empty when it writes none); frees node.
inline QByteArray libplistBytes(plist_t node, bool binary) {
    char* data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(node, &data, &length);
    else
        plist_to_xml(node, &data, &length);
    const QByteArray bytes = data ? QByteArray(data, static_cast<qsizetype>(length)) : QByteArray();
    std::free(data);
    plist_free(node);
    return bytes;
}

// A big-endian number of size bytes.
inline QByteArray bigEndian(quint64 value, int size) {
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        out[i] = static_cast<char>(value & 0xFF);
    return out;
}

// An object's marker with its count: in the low four bits, or as an integer object after it.
inline QByteArray bplistMarker(int type, quint64 count) {
    if (count < 15) return QByteArray(1, static_cast<char>(type << 4 | int(count)));
    return QByteArray(1, static_cast<char>(type << 4 | 0xF)) + '\x13' + bigEndian(count, 8);
}
inline QByteArray bplistAscii(const QByteArray& text) {
    return bplistMarker(0x5, quint64(text.size())) + text;
}
// A dictionary (type 0xD) or an array (0xA) of references refSize bytes wide.
inline QByteArray bplistRefs(int type, const QList<quint64>& refs, int refSize, qsizetype count = -1) {
    QByteArray out = bplistMarker(type, quint64(count < 0 ? refs.size() : count));
    for (const quint64 ref : refs)
        out += bigEndian(ref, refSize);
    return out;
}
inline QByteArray bplistDict(const QList<quint64>& keys, const QList<quint64>& values, int refSize = 1) {
    return bplistRefs(0xD, keys + values, refSize, keys.size());
}

// The whole file: header, objects, offset table and trailer.
inline QByteArray bplist(const QList<QByteArray>& objects, quint64 top = 0, int refSize = 1) {
    QByteArray body = "bplist00";
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets << quint64(body.size());
        body += object;
    }
    const quint64 table = quint64(body.size());
    const int offsetSize = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    for (const quint64 offset : offsets)
        body += bigEndian(offset, offsetSize);
    body += QByteArray(6, '\0') + char(offsetSize) + char(refSize) + bigEndian(quint64(objects.size()), 8) +
            bigEndian(top, 8) + bigEndian(table, 8);
    return body;
}

// A device.plist-like dictionary {name: "Deep", nest: [[[...]]]} whose nest is depth arrays deep;
// with atTop the nesting is the whole file instead.
inline QByteArray deepBinaryPlist(int depth, bool atTop) {
    QList<QByteArray> objects;
    if (!atTop)
        objects << bplistDict({1, 2}, {3, 4}, 4) << bplistAscii("name") << bplistAscii("nest")
                << bplistAscii("Deep");
    const quint64 first = quint64(objects.size());
    for (int i = 0; i < depth; ++i) {
        const QList<quint64> inner =
            i + 1 < depth ? QList<quint64>{first + quint64(i) + 1} : QList<quint64>{};
        objects << bplistRefs(0xA, inner, 4);
    }
    return bplist(objects, 0, 4);
}

inline QByteArray deepXmlPlist(int depth, bool atTop) {
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    if (!atTop) out += "<dict><key>name</key><string>Deep</string><key>nest</key>";
    out += QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth);
    if (!atTop) out += "</dict>";
    return out + "</plist>\n";
}

} // namespace kt
