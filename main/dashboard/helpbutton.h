#pragma once
// The question-mark button beside a number, and the page switches a page may make: both only
// write the store, and the window switches pages afterwards (never inside the button's handler).
#include "dashboard/dashstore.h"

#include <QToolButton>

namespace kv {

// A flat question-mark button that opens the Tips page at the help topic (an index into the
// help topics).
QToolButton* helpButton(DashStore* store, int topic, QWidget* parent = nullptr);
// Explanations tab, the topic to scroll to, then the Tips page, in that order.
void openHelpTopic(DashStore* store, int topic);
void selectDashTab(DashStore* store, DashTab tab);

} // namespace kv
