#include "app/entry.h"

#include <cstdio>

namespace kv {

int runGraphical(int, char**) {
    std::puts("The graphical application is not built yet.");
    return 1;
}

int runMenuMode(int, char**) {
    std::puts("The --menu mode is not built yet.");
    return 1;
}

} // namespace kv
