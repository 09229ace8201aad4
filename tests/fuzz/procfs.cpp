// The texts of /proc the process list parses: a process's stat and status, smaps_rollup and the
// uptime, each given the bytes exactly as read (no terminating NUL).
#include "fuzzsupport.h"

#include "platform/procfs.h"
#include "platform/readfile.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so reading one past the end is caught. The readers hand the
    // parsers a buffer, never a null pointer.
    const std::unique_ptr<char[]> text(new char[size]);
    std::copy_n(data, size, text.get());
    const char* begin = text.get();
    kv::platform::parseStat(begin, size);
    kv::platform::footprintFromStatus(begin, size);
    kv::platform::footprintFromSmapsRollup(QByteArray(begin, qsizetype(size)));
    kv::platform::parseInt(begin, begin + size);
    kv::platform::parseDouble(begin, begin + size);
    return 0;
}
