#pragma once
// The AI page, added to the dashboard by the application at launch.

namespace kv {

void registerAIPage();

} // namespace kv
