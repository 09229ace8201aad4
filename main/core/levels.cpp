/*
 * Turns raw memory and disk figures into a green, yellow or red level, a score from 0 to 100, a
 * tip index and display text. pressureLevel is the base for memory: comfortScore uses it to pick a
 * score band, and Snapshot::memLevel feeds it the snapshot's own figures. Snapshot::level takes
 * the worse of memory and disk, which works only while the Level values rise from green to red.
 */
#include "core/levels.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kv {
namespace {

// Clamps to lo...hi; a NaN (a counter that failed in a way nobody expected) counts as lo.
double clampTo(double value, double lo, double hi) {
    // The negated test is what catches NaN: a comparison with NaN is false, so value < lo would
    // let it through.
    if (!(value >= lo)) return lo;
    return value > hi ? hi : value;
}

// printf "%.Nf" in the C locale, whatever locale the process runs in.
QString fixed(double value, int precision) {
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace

std::optional<Level> levelFromRaw(int raw) {
    if (raw < int(Level::green) || raw > int(Level::red)) return std::nullopt;
    return Level(raw);
}

QString levelTitle(Level level) {
    switch (level) {
    case Level::green:
        return QStringLiteral("여유");
    case Level::yellow:
        return QStringLiteral("주의");
    case Level::red:
        return QStringLiteral("부족");
    }
    return QString();
}

// With kernel at 2 or 3, 1 GiB of recent swap-out turns yellow into red; below 2, even 2 GiB gives
// only yellow.
Level pressureLevel(qint64 kernel, double swapoutRecent) {
    if (kernel > 3) return Level::red;
    if (kernel >= 2) return swapoutRecent >= 1073741824.0 ? Level::red : Level::yellow;
    return swapoutRecent >= 2147483648.0 ? Level::yellow : Level::green;
}

DiskRating diskLevel(double freeBytes) {
    const double gb = freeBytes / bytesPerGB;
    const Level level = gb < 10 ? Level::red : gb < 15 ? Level::yellow : Level::green;
    return {level, gb};
}

// h runs from 0 to 1 and is then fitted into the level's band: red 0-39, yellow 40-69, green
// 70-100, so the score cannot contradict the level. With freePct 35 and no deductions h is 0.5,
// giving 20, 55 or 85.
int comfortScore(qint64 kernel, double freePct, double swapoutRecent, double compressed,
                 double physicalMemory, double swapUsed) {
    double h = clampTo(freePct / 70, 0, 1);
    h -= std::min(swapoutRecent / bytesPerGB * 0.35, 0.35);
    if (physicalMemory > 0) {
        const double r = compressed / physicalMemory - 0.15;
        // Compression up to 15% of memory costs nothing; at 25% it costs 0.08, and from 40% the
        // full 0.2.
        if (r >= 0) h -= std::min(0.8 * r, 0.2);
        const double cap = (kernel >= 2 || swapoutRecent >= 2147483648.0) ? 0.25 : 0.05;
        h -= std::min(0.8 * swapUsed / physicalMemory, cap);
    }
    h = clampTo(h, 0, 1);
    switch (pressureLevel(kernel, swapoutRecent)) {
    case Level::red:
        return int(std::round(h * 39));
    case Level::yellow:
        return int(std::round(40 + h * 29));
    case Level::green:
        break;
    }
    return int(std::round(70 + h * 30));
}

// The first match wins, so disk space is looked at only when memory is green and swap is below a
// third of it.
int menuTipIndex(Level memLevel, qint64 kernel, double swapUsed, double physicalMemory, double disk) {
    if (memLevel != Level::green) return 0;
    if (kernel <= 1 && physicalMemory > 0 && swapUsed >= physicalMemory / 3) return 1;
    if (disk < 16106127360.0) return 2;
    return 3;
}

QString formatBytes(double bytes) {
    if (bytes >= bytesPerGB) return fixed(bytes / bytesPerGB, 1) + QStringLiteral("GB");
    if (bytes >= 1048576.0) return fixed(bytes / 1048576.0, 0) + QStringLiteral("MB");
    return fixed(bytes / 1024.0, 0) + QStringLiteral("KB");
}

bool isWebContentOrVM(const QString& label) {
    return label.startsWith(u"웹 화면 처리") || label.startsWith(u"가상 머신");
}

Level Snapshot::memLevel() const {
    return pressureLevel(kernel, swapoutRecent);
}

Level Snapshot::diskLevel() const {
    return kv::diskLevel(disk).level;
}

Level Snapshot::level() const {
    return std::max(memLevel(), diskLevel());
}

} // namespace kv
