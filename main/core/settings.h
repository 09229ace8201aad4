#pragma once
// The user's settings and the build queue's limit file.
#include <QString>

namespace kv::Settings {

bool alerts();
void setAlerts(bool on);
bool autoKill();
void setAutoKill(bool on);
qint64 keep(); // keepInstallers; 0 or missing means 2
void setKeep(qint64 n);
int maxHeavy();
// false when the limit file could not be written (it keeps its old value).
bool setMaxHeavy(int n);
// The AI help's relay address as written in the settings file (aiRelay), trimmed; empty when none.
QString aiRelay();

} // namespace kv::Settings

namespace kv {
int readMaxHeavy();
// false when the file could not be written; heavy.sh then keeps reading the old limit.
bool writeMaxHeavy(qint64 n);
} // namespace kv
