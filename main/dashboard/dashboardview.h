#pragma once
// The dashboard window's root: the sidebar with its two lists of pages and the page host. It
// observes the store, shows the plan sheet whenever a plan waits for an answer, and hands the
// pages' numbered requests to the application through onAction.
#include "dashboard/dashstore.h"
#include "dashboard/plansheet.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QListWidget;
class QVBoxLayout;

namespace kv {

using DashAction = std::function<void(int)>;

// A page the window can show: made afresh each time it is selected, with the store and onAction.
struct DashPage {
    DashTab tab = DashTab::overview;
    std::function<QWidget*(DashStore*, const DashAction&)> make;
};
// The pages that exist; the sidebar lists only these, each in its own place.
QList<DashPage> dashPages();

class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(DashStore* store, std::function<void(int)> onAction, QWidget* parent = nullptr);
    // With another set of pages (tests).
    DashboardView(DashStore* store, std::function<void(int)> onAction, QList<DashPage> pages,
                  QWidget* parent = nullptr);
    ~DashboardView() override;

    // The sidebar's orders: the main list, then the lower list under the divider.
    static const QList<DashTab>& mainListOrder();
    static const QList<DashTab>& lowerListOrder();

    QListWidget* mainList() const { return mainList_; }
    QListWidget* lowerList() const { return lowerList_; }
    // The page shown now; null when the selected page does not exist.
    QWidget* currentPage() const { return page_; }
    PlanSheet* sheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onField(const QString& name);
    void syncSidebar();
    void syncPage();
    void syncSheet();
    void listSelectionChanged(QListWidget* list);
    QListWidget* makeList(const QList<DashTab>& order);

    DashStore* store_;
    DashAction onAction_;
    QList<DashPage> pages_;
    QListWidget* mainList_ = nullptr;
    QListWidget* lowerList_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* trayNote_ = nullptr;
    QVBoxLayout* host_ = nullptr;
    QPointer<QWidget> page_;
    std::optional<DashTab> pageTab_;
    QPointer<PlanSheet> sheet_;
    bool syncing_ = false;
};

} // namespace kv
