// The relay's answer as the AI help reads it: a reply, an error with its code, or anything else.
#include "fuzzsupport.h"

#include "aihelp/relay.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kf::temporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::interpretReply(kf::bytesOf(data, size).toByteArray());
    return 0;
}
