/*
 * Turns kernel text files below the proc and sys roots into memory, swap, pressure and boot
 * figures. The line-based parsers share forEachLine, which hands out keys and value ranges without
 * copying the text. A caller reads MemInfo once and passes it to the functions that need it, so
 * their figures come from the same moment; pressure, zram, swap-out and boot time are read from
 * their own files on each call. What cannot be read ends as an absent optional or as 0, depending
 * on the function.
 */
#include "platform/memory.h"

#include "platform/procfs.h"
#include "platform/readfile.h"

#include <QFile>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kv::platform {
namespace {

double pageBytes() {
    // The page size is fixed while the system runs, so it is asked for once; sysconf gives -1 on
    // failure, and 4096 then stands in.
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<double>(size) : 4096.0;
}

// Calls fn(key, valueBegin, valueEnd) for each line "key<sep>value" of text.
template <typename Fn> void forEachLine(const QByteArray& text, char separator, Fn fn) {
    // The ranges passed to fn point into text and are valid only while it lives. A value starts
    // right after the separator, so padding and units stay in it: "MemTotal:   2048 kB" gives "
    // 2048 kB".
    const char* p = text.constData();
    const char* end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        // The last line may lack a newline.
        if (!eol) eol = end;
        const char* sep = static_cast<const char*>(std::memchr(p, separator, static_cast<size_t>(eol - p)));
        // Lines without the separator, blank ones included, are skipped.
        if (sep) fn(QByteArrayView(p, sep - p), sep + 1, eol);
        p = eol + 1;
    }
}

// The value of the first line "key value" of a /proc text such as vmstat or stat.
std::optional<qint64> spacedValue(const QString& file, QByteArrayView key) {
    const std::optional<QByteArray> text = readFile(procRoot() + QLatin1Char('/') + file);
    if (!text) return std::nullopt;
    std::optional<qint64> found;
    forEachLine(*text, ' ', [&](QByteArrayView k, const char* begin, const char* end) {
        // The whole key must match. A matching line whose value does not parse leaves found empty,
        // so a later line with the same key would still be tried.
        if (!found && k == key) found = parseInt(begin, end);
    });
    return found;
}

// The memory every zram device takes for its compressed pages (mm_stat's third figure).
double zramBytes() {
    const QString block = sysRoot() + QStringLiteral("/block");
    DIR* dir = ::opendir(QFile::encodeName(block).constData());
    if (!dir) return 0;
    double total = 0;
    // This descriptor belongs to dir and ends with closedir, so it must not be closed by itself.
    const int fd = ::dirfd(dir);
    QByteArray text;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "zram", 4) != 0) continue;
        const QByteArray path = QByteArray(entry->d_name) + "/mm_stat";
        if (!readFileAt(fd, path.constData(), text)) continue;
        // The columns are padded with runs of blanks; collapsing them keeps the third figure at
        // index 2. "4096  74  12288 0" adds 12288.
        const QList<QByteArray> fields = text.simplified().split(' ');
        if (fields.size() < 3) continue;
        if (const std::optional<qint64> used =
                parseInt(fields[2].constData(), fields[2].constData() + fields[2].size()))
            total += static_cast<double>(*used);
    }
    ::closedir(dir);
    return total;
}

} // namespace

MemInfo parseMemInfo(const QByteArray& text) {
    MemInfo info;
    forEachLine(text, ':', [&](QByteArrayView key, const char* begin, const char* end) {
        // Stays null for keys nobody asked about. A wanted value that does not parse leaves its
        // field absent rather than 0.
        std::optional<qint64>* slot = nullptr;
        if (key == "MemTotal")
            slot = &info.memTotalKB;
        else if (key == "MemAvailable")
            slot = &info.memAvailableKB;
        else if (key == "SwapTotal")
            slot = &info.swapTotalKB;
        else if (key == "SwapFree")
            slot = &info.swapFreeKB;
        else if (key == "Zswap")
            slot = &info.zswapKB;
        else if (key == "SUnreclaim")
            slot = &info.sUnreclaimKB;
        if (slot) *slot = parseInt(begin, end);
    });
    return info;
}

std::optional<MemInfo> readMemInfo() {
    const std::optional<QByteArray> text = readFile(procRoot() + QStringLiteral("/meminfo"));
    if (!text) return std::nullopt;
    return parseMemInfo(*text);
}

// A system without swap reports a total of 0, which gives zero usage and not an absent result.
// With 2048 kB total and 512 kB free, used is 1536 × 1024 = 1572864 bytes.
std::optional<SwapUsage> swapUsage(const std::optional<MemInfo>& info) {
    if (!info || !info->swapTotalKB || !info->swapFreeKB) return std::nullopt;
    const double total = static_cast<double>(*info->swapTotalKB) * 1024.0;
    const double free = static_cast<double>(*info->swapFreeKB) * 1024.0;
    return SwapUsage{total, std::max(0.0, total - free)};
}

std::optional<double> parsePsiSomeAvg10(const QByteArray& text) {
    std::optional<double> found;
    forEachLine(text, ' ', [&](QByteArrayView key, const char* begin, const char* end) {
        // The "full" line has an avg10 too, so the key has to be tested before searching.
        if (found || key != "some") return;
        const QByteArrayView rest(begin, end - begin);
        const qsizetype at = rest.indexOf(QByteArrayView("avg10="));
        // 6 is the length of "avg10=".
        if (at >= 0) found = parseDouble(begin + at + 6, end);
    });
    return found;
}

// Stall limits are inclusive and availability limits exclusive: a stall of exactly 10 already
// warns, while exactly 10 percent available is still normal. A stall of 12 with 4 percent
// available gives 2, then 4.
std::optional<qint64> pressureLevelFrom(std::optional<double> psiSomeAvg10,
                                        std::optional<double> availablePct) {
    if (!psiSomeAvg10 && !availablePct) return std::nullopt;
    qint64 level = pressureNormal;
    if (psiSomeAvg10) {
        if (*psiSomeAvg10 >= psiCriticalSomeAvg10)
            level = pressureCritical;
        else if (*psiSomeAvg10 >= psiWarnSomeAvg10)
            level = pressureWarn;
    }
    // Critical is the highest level and may overwrite anything; the warning goes through max so
    // that it cannot lower a critical level set by the stall figure.
    if (availablePct) {
        if (*availablePct < availableCriticalPct)
            level = pressureCritical;
        else if (*availablePct < availableWarnPct)
            level = std::max(level, pressureWarn);
    }
    return level;
}

std::optional<qint64> memoryPressureLevel(const std::optional<MemInfo>& info) {
    std::optional<double> psi;
    // A kernel without pressure figures has no such file; psi then stays absent and availability
    // decides.
    if (const std::optional<QByteArray> text = readFile(procRoot() + QStringLiteral("/pressure/memory")))
        psi = parsePsiSomeAvg10(*text);
    return pressureLevelFrom(psi, freeMemoryLevel(info));
}

std::optional<double> freeMemoryLevel(const std::optional<MemInfo>& info) {
    // A total of zero is refused here because it is the divisor below.
    if (!info || !info->memTotalKB || !info->memAvailableKB || *info->memTotalKB <= 0) return std::nullopt;
    const double pct =
        static_cast<double>(*info->memAvailableKB) / static_cast<double>(*info->memTotalKB) * 100.0;
    return std::clamp(pct, 0.0, 100.0);
}

double compressedBytes(const std::optional<MemInfo>& info) {
    double total = zramBytes();
    // zramBytes already counts bytes, whereas this field is in kB.
    if (info && info->zswapKB) total += static_cast<double>(*info->zswapKB) * 1024.0;
    return total;
}

double swapoutBytes() {
    const std::optional<qint64> pages = spacedValue(QStringLiteral("vmstat"), "pswpout");
    // The result is 0 both when nothing was swapped out and when the counter could not be read.
    // With 4096-byte pages, 256 pages give 1048576.
    return pages ? static_cast<double>(*pages) * pageBytes() : 0;
}

double bootTime() {
    const std::optional<qint64> seconds = spacedValue(QStringLiteral("stat"), "btime");
    return seconds ? static_cast<double>(*seconds) : 0;
}

double physicalMemory(const std::optional<MemInfo>& info) {
    if (!info || !info->memTotalKB) return 0;
    return static_cast<double>(*info->memTotalKB) * 1024.0;
}

} // namespace kv::platform
