#pragma once
// The user's settings and the build queue's limit file.
#include <QtGlobal>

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

} // namespace kv::Settings

namespace kv {
int readMaxHeavy();
// false when the file could not be written; heavy.sh then keeps reading the old limit.
bool writeMaxHeavy(qint64 n);
} // namespace kv
