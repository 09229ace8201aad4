#pragma once
// Levels, the comfort score and the byte formatter.
#include "core/types.h"

namespace kv {

std::optional<Level> levelFromRaw(int raw);
QString levelTitle(Level level); // "여유", "주의", "부족"

Level pressureLevel(qint64 kernel, double swapoutRecent);
struct DiskRating {
    Level level = Level::green;
    double gb = 0;
};
DiskRating diskLevel(double freeBytes);
int comfortScore(qint64 kernel, double freePct, double swapoutRecent, double compressed,
                 double physicalMemory, double swapUsed);
int menuTipIndex(Level memLevel, qint64 kernel, double swapUsed, double physicalMemory, double disk);
QString formatBytes(double bytes);
bool isWebContentOrVM(const QString& label);

} // namespace kv
