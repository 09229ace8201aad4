#pragma once
// The dashboard window's root: the sidebar with its two lists of pages and the page host. It
// observes the store, shows the plan sheet whenever a plan waits for an answer, and hands the
// pages' numbered requests to the application through onAction.
#include <QWidget>
#include <functional>

namespace kv {

class DashStore;

class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(DashStore* store, std::function<void(int)> onAction, QWidget* parent = nullptr);
    ~DashboardView() override;
};

} // namespace kv
