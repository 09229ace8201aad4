#pragma once
// The Uninstall page, added to the dashboard by the application at launch.

namespace kv {

void registerUninstallPage();

} // namespace kv
