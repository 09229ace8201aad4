#include "uninstaller/uninstallpage.h"

namespace kv {

void registerUninstallPage() {}

} // namespace kv
