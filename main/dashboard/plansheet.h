#pragma once
// The plan confirmation sheet: a window-modal dialog over the dashboard that lists what each plan
// will do and leave alone, and passes the user's answer to the plan's decide callback exactly once.
#include "dashboard/dashstore.h"

#include <QDialog>

class QPushButton;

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

    static constexpr int sheetWidth = 600;
    static constexpr int listMaxHeight = 340;

public slots:
    // Escape and the window's close button refuse.
    void reject() override;

private:
    void answer(bool yes);

    PendingPlan plan_;
    QPushButton* cancel_ = nullptr;
    QPushButton* go_ = nullptr;
    bool answered_ = false;
};

} // namespace kv
