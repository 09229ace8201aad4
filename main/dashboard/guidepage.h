#pragma once
// The Guide page ("How to use"): seven cards of short advice in two columns. Static: it holds
// no state and reads nothing from the store.
#include "dashboard/tipspage.h"

namespace kv {

// The seven cards in the UI language, in their order.
QList<InfoItem> guideItems();

class GuidePage : public QWidget {
    Q_OBJECT
public:
    explicit GuidePage(QWidget* parent = nullptr);
    static constexpr int cardMinHeight = 170;
};

} // namespace kv
