// Property lists, XML or binary, as the simulator and app readers ask them: never more than the
// keys asked for, and dates only of the years a property list can write.
#include "fuzzsupport.h"

#include "storage/plistfile.h"

namespace {

void readAs(QByteArrayView bytes, const QStringList& keys) {
    const std::optional<kv::PlistValues> values = kv::parsePlist(bytes, keys);
    if (!values) return;
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
        kf::check(keys.contains(it.key()), "only the keys asked for");
        if (it->kind == kv::PlistValue::Kind::date)
            kf::check(it->number >= -62135596800.0 && it->number <= 253402300799.0,
                      "a date of years 1 to 9999");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QStringList device = {QStringLiteral("state"), QStringLiteral("name"),
                                       QStringLiteral("lastBootedAt")};
    static const QStringList bundle = {QStringLiteral("CFBundleIdentifier"), QStringLiteral("CFBundleName"),
                                       QStringLiteral("CFBundleShortVersionString")};
    readAs(kf::bytesOf(data, size), device);
    readAs(kf::bytesOf(data, size), bundle);
    return 0;
}
