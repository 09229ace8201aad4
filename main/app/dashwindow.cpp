/*
 * Sizes and centres the dashboard window and keeps its geometry as base64 text in the user
 * defaults. The constructor sets only the default frame; restoreFrame is a separate call that
 * replaces it when a saved one exists. Closing saves the frame first and then tells listeners.
 */
#include "app/dashwindow.h"

#include "platform/userdefaults.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

int dashboardHeight(std::optional<int> available) {
    if (!available) return 760;
    // An available height of 800 gives 760; 1080 would give 1040 and is cut to 820.
    return std::min(*available - 40, dashboardMaxHeight);
}

int dashboardHeight(const QScreen* screen) {
    return dashboardHeight(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt);
}

DashboardWindow::DashboardWindow(QWidget* content) {
    setWindowTitle(QStringLiteral("Kelvrin"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setMinimumSize(dashboardMinWidth, dashboardMinHeight);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // The minimum size is already set, so a result under 560 still opens at 560.
    resize(dashboardWidth, dashboardHeight(screen));
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void DashboardWindow::restoreFrame() {
    const QString saved = defaults::stringValue(dashboardFrameName);
    if (saved.isEmpty()) return;
    // The minimum would clamp a narrow saved frame to 1000; it is judged as it was saved.
    setMinimumSize(0, 0);
    restoreGeometry(QByteArray::fromBase64(saved.toLatin1()));
    if (width() < dashboardMinWidth) resize(dashboardWidth, height());
    // Setting the minimum again also raises a restored height below 560.
    setMinimumSize(dashboardMinWidth, dashboardMinHeight);
}

void DashboardWindow::saveFrame() const {
    defaults::setString(dashboardFrameName, QString::fromLatin1(saveGeometry().toBase64()));
}

void DashboardWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QWidget::closeEvent(event);
    // An ignored close leaves the window open, so it is not announced.
    if (event->isAccepted()) emit willClose();
}

} // namespace kv
