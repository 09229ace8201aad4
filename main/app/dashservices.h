#pragma once
// Hands the dashboard what its pages need from the application and the pages of the other
// libraries, once at launch.
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

using AlertFn = std::function<int(const QString& message, const QString& info, const QStringList& buttons)>;
void installDashboardServices(AlertFn alert);

} // namespace kv
