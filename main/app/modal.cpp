/*
 * Shows a ModalAlert in a blocking message box and turns the pressed button into its position in
 * the alert's button list.
 */
#include "app/modal.h"

#include "core/text/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace kv {

int runModal(const ModalAlert& alert) {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.info);
    // QMessageBox guesses rich text for the informative text by its look; names from outside
    // must never be read as markup.
    for (QObject* child : box.children())
        if (auto* label = qobject_cast<QLabel*>(child)) label->setTextFormat(Qt::PlainText);
    // An empty list becomes one OK button, so there is at least one button and index 0 can be the
    // default.
    const QStringList buttons = alert.buttons.isEmpty()
                                    ? QStringList{L(QStringLiteral("확인"), QStringLiteral("OK"))}
                                    : alert.buttons;
    QList<QAbstractButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // With exactly two buttons the second is the sole reject button, which Qt also uses for
        // Escape, so closing that alert gives 1.
        QPushButton* b =
            box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        made.append(b);
        if (i == 0) box.setDefaultButton(b);
    }
    box.exec();
    return static_cast<int>(made.indexOf(box.clickedButton()));
}

} // namespace kv
