/*
 * Turns byte strings into text and compares text by code point. Input that is valid UTF-8
 * throughout is decoded in one go; otherwise validSequence measures it piece by piece, valid runs
 * are decoded whole and each byte outside them is written as an escape.
 */
#include "platform/rawtext.h"

#include <QList>
#include <algorithm>

namespace kv::platform {
namespace {

// The length of the valid UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0.
qsizetype validSequence(const unsigned char* p, qsizetype left) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    qsizetype n = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // A lower second byte after E0 would be an overlong form, a higher one after ED a
        // surrogate: ED A0 80 would be U+D800.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so p[1] is read only when the whole sequence fits; one cut off
    // at the end counts as invalid.
    if (left < n || p[1] < low || p[1] > high) return 0;
    for (qsizetype i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

} // namespace

QString textOfBytes(QByteArrayView bytes) {
    if (QUtf8StringView(bytes).isValidUtf8()) return QString::fromUtf8(bytes);
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype run = i;
        qsizetype n = 0;
        while (run < size && (n = validSequence(p + run, size - run)) > 0)
            run += n;
        if (run > i) out += QString::fromUtf8(reinterpret_cast<const char*>(p + i), run - i);
        if (run < size) {
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[p[run] >> 4]);
            out += QLatin1Char(hex[p[run] & 0xF]);
            // Just this byte is consumed: 61 FF 62 becomes a\xFFb, with scanning resumed at 62.
            ++run;
        }
        i = run;
    }
    return out;
}

bool codePointLess(const QString& a, const QString& b) {
    // UTF-16 units would put U+10000 (D800 DC00) before U+FFFF; as UCS-4 it comes after.
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace kv::platform
