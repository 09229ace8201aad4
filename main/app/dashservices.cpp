/*
 * Fills one DashHooks with the relaunch prompt, the login-item switch and the caller's alert
 * function, installs it, then registers the uninstall and AI pages.
 */
#include "app/dashservices.h"

#include "aihelp/aipage.h"
#include "app/autostart.h"
#include "app/relaunch.h"
#include "dashboard/dashhooks.h"
#include "uninstaller/uninstallpage.h"

#include <QCoreApplication>

namespace kv {

void installDashboardServices(AlertFn alert) {
    DashHooks hooks;
    hooks.confirmRelaunch = [] { confirmRelaunch(); };
    hooks.loginItemEnabled = [] { return loginItemRegistered(); };
    hooks.setLoginItem = [](bool on) {
        // Turning it on writes the entry for the running executable's own path.
        return on ? registerLoginItem(QCoreApplication::applicationFilePath()) : unregisterLoginItem();
    };
    hooks.alert = std::move(alert);
    setDashHooks(std::move(hooks));
    registerUninstallPage();
    registerAIPage();
}

} // namespace kv
