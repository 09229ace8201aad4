#pragma once
// A modal alert: a message, an informative text and one or more buttons, the first the default.
// Texts are always shown as plain text.
#include <QString>
#include <QStringList>

namespace kv {

struct ModalAlert {
    QString message;
    QString info;
    QStringList buttons; // empty: one "OK" / "확인"
};

// Runs the alert and gives the index of the chosen button, or -1 when it was closed otherwise.
int runModal(const ModalAlert& alert);

} // namespace kv
