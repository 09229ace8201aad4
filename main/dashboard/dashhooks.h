#pragma once
// What the pages need from the application (relaunch after a language change, the login item,
// modal alerts) and the pages that other libraries add to the window. The application installs
// both at launch, so this library never includes the application, the uninstaller or the AI help;
// tests install fakes.
#include "dashboard/dashboardview.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

struct DashHooks {
    // Asks whether to reopen the application after a new `appLang` was stored.
    std::function<void()> confirmRelaunch;
    // Whether the login item is on now.
    std::function<bool()> loginItemEnabled;
    // Turns the login item on or off; false when the change did not take effect.
    std::function<bool(bool on)> setLoginItem;
    // A modal alert: the index of the chosen button (the first is the default), -1 when closed.
    std::function<int(const QString& message, const QString& info, const QStringList& buttons)> alert;
};

// The hooks in force; a hook left empty does nothing (an alert then answers -1, the login item
// reads as off and cannot be changed).
const DashHooks& dashHooks();
void setDashHooks(DashHooks hooks);

// Adds a page to every window made from now on; a page for a tab that already has one replaces it.
void registerDashPage(DashPage page);

} // namespace kv
