#pragma once
// Byte strings from the system (executable paths) as text, without merging different ones, and
// their order by code point.
#include <QByteArrayView>
#include <QString>

namespace kv::platform {

// Valid UTF-8 as it is; each byte that is not part of a valid UTF-8 sequence as "\xHH", so two
// names that differ in such bytes stay two names.
QString textOfBytes(QByteArrayView bytes);

// Code-point order (QString's own order compares UTF-16 units).
bool codePointLess(const QString& a, const QString& b);

} // namespace kv::platform
