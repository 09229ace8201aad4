#pragma once
// The Overview page: a bar of sub-tab titles over the sub-tab's body. The store's overviewTab
// names the sub-tab; its body is made afresh each time it is shown.
#include "dashboard/dashstore.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace kv {

using DashAction = std::function<void(int)>;

// One sub-tab of the Overview page: its number in overviewTab, its title and how its body is made.
struct OverviewTab {
    int number = 0;
    QString (*title)() = nullptr;
    std::function<QWidget*(DashStore*, const DashAction&)> make;
};
// The sub-tabs the page offers, in header order. Memory is always first.
QList<OverviewTab> overviewTabs();

// A sub-tab's title with the accent underline when selected; the change moves over 0.15 s.
class TabTitleButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal selectedness READ selectedness WRITE setSelectedness)
public:
    explicit TabTitleButton(const QString& title, QWidget* parent = nullptr);
    void setSelected(bool selected, bool animated);
    bool isSelected() const { return selected_; }
    qreal selectedness() const { return selectedness_; }
    void setSelectedness(qreal value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
    qreal selectedness_ = 0;
};

class OverviewView : public QWidget {
    Q_OBJECT
public:
    OverviewView(DashStore* store, DashAction onAction, QWidget* parent = nullptr);
    OverviewView(DashStore* store, DashAction onAction, QList<OverviewTab> tabs, QWidget* parent = nullptr);

    // The body shown now (the Memory tab or another sub-tab's page).
    QWidget* body() const { return body_; }
    int shownTab() const { return shownTab_; }
    QList<TabTitleButton*> tabButtons() const { return buttons_; }

private:
    void syncBody(bool animated);
    // The sub-tab that shows for the store's overviewTab: 0 is Memory, any other number the
    // Storage page; a number without a page of its own shows Memory.
    const OverviewTab& resolved() const;

    DashStore* store_;
    DashAction onAction_;
    QList<OverviewTab> tabs_;
    QList<TabTitleButton*> buttons_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    int shownTab_ = -1;
};

} // namespace kv
