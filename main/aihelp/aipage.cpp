#include "aihelp/aipage.h"

namespace kv {

void registerAIPage() {}

} // namespace kv
