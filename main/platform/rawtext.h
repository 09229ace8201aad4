#pragma once
// Byte strings from the system (executable paths) as text, without merging different ones.
#include <QByteArrayView>
#include <QString>

namespace kv::platform {

// Valid UTF-8 as it is; each byte that is not part of a valid UTF-8 sequence as "\xHH", so two
// names that differ in such bytes stay two names.
QString textOfBytes(QByteArrayView bytes);

} // namespace kv::platform
