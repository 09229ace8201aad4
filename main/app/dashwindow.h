#pragma once
// The dashboard's window: it holds the root view and keeps its frame under one name.
#include <QWidget>
#include <optional>

class QScreen;

namespace kv {

inline const QString dashboardFrameName = QStringLiteral("KVDashboardWindow");
inline constexpr int dashboardWidth = 1120;
inline constexpr int dashboardMaxHeight = 820;
inline constexpr int dashboardMinWidth = 1000;
inline constexpr int dashboardMinHeight = 560;

// The height a new window gets: the screen's available height minus 40, at most 820; 760 with
// no screen.
int dashboardHeight(const QScreen* screen);
int dashboardHeight(std::optional<int> availableHeight);

class DashboardWindow : public QWidget {
    Q_OBJECT
public:
    explicit DashboardWindow(QWidget* content);

    // Restores the saved frame, then widens a frame narrower than the minimum.
    void restoreFrame();
    void saveFrame() const;

signals:
    void willClose();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace kv
