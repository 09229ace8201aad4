#pragma once
// The plan confirmation sheet: a window-modal dialog over the dashboard that lists what each plan
// will do and leave alone, and passes the user's answer to the plan's decide callback exactly once.
#include "dashboard/dashstore.h"

#include <QDialog>

namespace kv {

class PlanSheet : public QDialog {
    Q_OBJECT
public:
    PlanSheet(const PendingPlan& plan, QWidget* parent = nullptr);
    QUuid planId() const;
};

} // namespace kv
