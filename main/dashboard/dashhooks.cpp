/*
 * Holds the hooks and the registered pages in function-local statics, built on first use, so
 * another file's static initializer may register a page without depending on initialization order.
 */
#include "dashboard/dashhooks.h"

#include <QMutex>

namespace kv {
namespace {

DashHooks& hooksInForce() {
    static DashHooks hooks;
    return hooks;
}

} // namespace

const DashHooks& dashHooks() {
    return hooksInForce();
}

void setDashHooks(DashHooks hooks) {
    hooksInForce() = std::move(hooks);
}

QList<DashPage>& registeredDashPages() {
    static QList<DashPage> pages;
    return pages;
}

void registerDashPage(DashPage page) {
    QList<DashPage>& pages = registeredDashPages();
    for (DashPage& existing : pages)
        if (existing.tab == page.tab) {
            // Replaced in place, so the tab's position in the list stays.
            existing = std::move(page);
            return;
        }
    pages.append(std::move(page));
}

} // namespace kv
