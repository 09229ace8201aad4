// user-dirs.dirs: every folder it gives is an absolute path without a trailing slash.
#include "fuzzsupport.h"

#include "platform/userdirs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QHash<QString, QString> dirs =
        kv::platform::parseUserDirs(kf::bytesOf(data, size).toByteArray(), QStringLiteral("/home/fuzz"));
    for (const QString& dir : dirs) {
        kf::check(dir.startsWith(QLatin1Char('/')), "an absolute folder");
        kf::check(dir == QLatin1String("/") || !dir.endsWith(QLatin1Char('/')), "no trailing slash");
    }
    return 0;
}
