/*
 * Creates the question-mark button and performs the page switches by writing store fields. The
 * button's click goes through openHelpTopic, the same path other callers use.
 */
#include "dashboard/helpbutton.h"

#include "core/text/text.h"
#include "dashboard/style.h"
#include "dashboard/symbols.h"

#include <QPointer>

namespace kv {

QToolButton* helpButton(DashStore* store, int topic, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("helpButton"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setIcon(symbolIcon(QStringLiteral("questionmark.circle"), ui::secondary(), 15));
    button->setIconSize(QSize(15, 15));
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 1px; background: transparent; }"));
    button->setToolTip(
        L(QStringLiteral("이 숫자는 어떻게 정하나요?"), QStringLiteral("How is this number worked out?")));
    button->setProperty("helpTopic", topic);
    // The button does not own the store; if the store is destroyed first, the guard becomes null
    // and a click does nothing.
    QPointer<DashStore> guard(store);
    QObject::connect(button, &QToolButton::clicked, button, [guard, topic] {
        if (guard) openHelpTopic(guard, topic);
    });
    return button;
}

void openHelpTopic(DashStore* store, int topic) {
    store->setTipsTab(1);
    store->setHelpFocus(topic);
    // Written last: setters announce at once, so whoever reacts to the new selection already finds
    // the tab and topic in place.
    store->setSelection(DashTab::tips);
}

void selectDashTab(DashStore* store, DashTab tab) {
    store->setSelection(tab);
}

} // namespace kv
