#pragma once
// Shared by the page tests: a check that every text of a page has the room it needs and lies
// over no other, and the pictures of a page at the usual and the narrowest window size.
#include "dashboard/dashboardview.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

namespace kt {

inline QRect rectIn(QWidget* widget, QWidget* view) {
    return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
}

// Labels and buttons that are on screen (inside the visible part of their scroll area or not):
// each is as large as its text needs, and no two of them overlap.
inline void checkPageTexts(QWidget* view, const QString& what) {
    QList<QWidget*> texts;
    for (auto* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view) && !label->text().isEmpty()) texts << label;
    for (auto* button : view->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(view) && !button->text().isEmpty() &&
            button->objectName() != u"qt_scrollarea")
            texts << button;
    QVERIFY2(!texts.isEmpty(), qPrintable(what));
    for (QWidget* text : texts) {
        const QString name = what + " " + text->objectName() + " '" +
                             (qobject_cast<QLabel*>(text) ? qobject_cast<QLabel*>(text)->text()
                                                          : qobject_cast<QAbstractButton*>(text)->text())
                                 .left(40) +
                             "'";
        if (text->hasHeightForWidth())
            QVERIFY2(text->height() >= text->heightForWidth(text->width()),
                     qPrintable(name + " cut vertically"));
        else
            QVERIFY2(text->width() >= text->minimumSizeHint().width() &&
                         text->height() >= text->minimumSizeHint().height(),
                     qPrintable(name + QStringLiteral(" cut: %1x%2 < %3x%4")
                                           .arg(text->width())
                                           .arg(text->height())
                                           .arg(text->minimumSizeHint().width())
                                           .arg(text->minimumSizeHint().height())));
    }
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j) {
            if (texts[i]->isAncestorOf(texts[j]) || texts[j]->isAncestorOf(texts[i])) continue;
            QVERIFY2(
                !rectIn(texts[i], view).intersects(rectIn(texts[j], view)),
                qPrintable(what + " overlap: " + texts[i]->objectName() + " / " + texts[j]->objectName()));
        }
}

// Shows the window at 1120x800 and at 1000x560, checks the texts and saves both pictures as
// build/screenshots/<name>.png and <name>-narrow.png. prepare runs after every resize.
inline void shootWindow(QWidget& window, const QString& name, const std::function<void()>& prepare = {}) {
    window.resize(1120, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const bool narrow : {false, true}) {
        if (narrow) window.resize(1000, 560);
        QCoreApplication::processEvents();
        if (prepare) prepare();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const QString file = name + (narrow ? QStringLiteral("-narrow") : QString());
        checkPageTexts(&window, file);
        QVERIFY(window.grab().save(screenshotDir() + "/" + file + ".png"));
    }
}

} // namespace kt
