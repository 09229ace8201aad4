#pragma once
// The plan confirmation sheet: a window-modal dialog over the dashboard that lists what each plan
// will do and leave alone, and passes the user's answer to the plan's decide callback exactly once.
#include "dashboard/dashstore.h"

#include <QDialog>

class QPushButton;
class QScrollArea;

namespace kv {

class PlanSheet : public QDialog {
    Q_OBJECT
public:
    PlanSheet(const PendingPlan& plan, QWidget* parent = nullptr);
    QUuid planId() const;

    // The answer buttons: cancel and go with work, only the OK button (as cancel) without.
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* goButton() const { return go_; }
    bool answered() const { return answered_; }

    // What scrolls when the plan is taller than the window: everything above the buttons.
    QScrollArea* scrollArea() const { return scroll_; }

    static constexpr int sheetWidth = 600;
    // The sheet keeps this far from its window's top and bottom edges.
    static constexpr int windowMargin = 20;
    static constexpr int minimumRoom = 240;

public slots:
    // Escape and the window's close button refuse.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(bool yes);
    int roomAvailable() const;
    void fitHeight();

    PendingPlan plan_;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* footer_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* go_ = nullptr;
    bool answered_ = false;
};

} // namespace kv
