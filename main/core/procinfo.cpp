/*
 * Turns the text columns of ps and top into numbers. parsePsLine cuts a line into five
 * blank-separated fields plus the command, and passes the fourth and fifth to parseEtime and
 * parseCpuTime. The strict readers at the top refuse a piece with any stray character, and their
 * callers decide what that means: a bad pid, ppid or rss drops the line, while an unreadable time
 * piece counts as 0. parseTopMem works apart from these, on one memory figure with a unit letter.
 */
#include "core/procinfo.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kv {
namespace {

// Decimal digits with an optional leading sign and nothing else; absent on overflow.
std::optional<qint64> readInt64(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate the magnitude unsigned so that the most negative value still fits.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const quint64 digit = c - u'0';
        // Checked before multiplying, so the unsigned value cannot pass the limit. For a positive
        // number standing at 922337203685477580, a next digit of 7 still fits and 8 is refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude of the most negative value has no positive qint64 form, so it is returned
    // directly rather than negated.
    if (negative) return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<qint32> readInt32(QStringView text) {
    const auto value = readInt64(text);
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*value);
}

// A floating-point number in the C locale, the whole text and nothing else (no blanks).
// Infinities and NaN are no figure any of the tools prints, so they do not read.
std::optional<double> readCDouble(QStringView text) {
    // The length limit equals the buffer size; no terminator is needed because from_chars is given
    // the end pointer.
    if (text.isEmpty() || text.size() > 64) return std::nullopt;
    char buffer[64] = {};
    qsizetype n = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c <= u' ' || c > u'~') return std::nullopt;
        buffer[n++] = char(c);
    }
    const char* begin = buffer;
    const char* end = buffer + n;
    // from_chars accepts no leading plus, so it is skipped here; without the second sign check
    // "+-5" would read as -5.
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '+' || *begin == '-') return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// One step of reading base-60 pieces from left to right: "1:02:03" goes 1, 62, 3723. A result out
// of range sticks at the nearest limit, and later pieces leave it there.
qint64 saturatingFold(qint64 total, qint64 piece) {
    qint64 scaled = 0;
    if (__builtin_mul_overflow(total, qint64(60), &scaled))
        return total < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qint64 sum = 0;
    if (__builtin_add_overflow(scaled, piece, &sum))
        return piece < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

} // namespace

std::optional<ProcInfo> parsePsLine(const QString& line) {
    QStringView fields[5];
    qsizetype pos = 0;
    const qsizetype size = line.size();
    for (auto& field : fields) {
        while (pos < size && line[pos] == u' ')
            ++pos;
        if (pos == size) return std::nullopt;
        const qsizetype start = pos;
        while (pos < size && line[pos] != u' ')
            ++pos;
        field = QStringView(line).mid(start, pos - start);
    }
    while (pos < size && line[pos] == u' ')
        ++pos;
    // The command is the whole rest of the line, so blanks inside a path or program name are kept.
    const QString comm = line.mid(pos);
    if (comm.isEmpty()) return std::nullopt;

    const auto pid = readInt32(fields[0]);
    const auto ppid = readInt32(fields[1]);
    const auto rss = readInt64(fields[2]);
    if (!pid || !ppid || !rss) return std::nullopt;

    ProcInfo info;
    info.pid = *pid;
    info.ppid = *ppid;
    info.rssKB = *rss;
    info.ageSec = parseEtime(fields[3].toString());
    info.cpuSec = parseCpuTime(fields[4].toString());
    info.comm = comm;
    return info;
}

// Takes [days-]clock, with the clock in any number of colon-separated pieces: "2-03:04:05" is
// 172800 + 11045 = 183845 seconds.
qint64 parseEtime(const QString& text) {
    qint64 days = 0;
    QStringView clock(text);
    const qsizetype dash = text.indexOf(u'-');
    if (dash >= 0) {
        days = readInt64(QStringView(text).left(dash)).value_or(0);
        clock = QStringView(text).mid(dash + 1);
    }
    qint64 total = 0;
    for (const QStringView piece : clock.split(u':', Qt::SkipEmptyParts))
        total = saturatingFold(total, readInt64(piece).value_or(0));
    qint64 daySeconds = 0;
    if (__builtin_mul_overflow(days, qint64(86400), &daySeconds))
        daySeconds = days < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qint64 result = 0;
    // A sum can overflow only when both parts have the same sign, so the sign of daySeconds alone
    // tells which limit applies.
    if (__builtin_add_overflow(total, daySeconds, &result))
        result = daySeconds < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return result;
}

// An unreadable piece adds 0 but still shifts the earlier ones by 60, so "1:x:3" gives 3603; an
// empty piece is dropped without a shift, so "1::3" gives 63.
double parseCpuTime(const QString& text) {
    double total = 0;
    for (const QStringView piece : QStringView(text).split(u':', Qt::SkipEmptyParts))
        total = total * 60 + readCDouble(piece).value_or(0);
    return total;
}

// Signs and blanks are stripped from both ends, so the result is never negative: "12M+" gives
// 12582912 and "-5K" gives 5120. A figure without a unit letter is absent, not taken as bytes.
std::optional<double> parseTopMem(const QString& text) {
    const auto trimmed = [](char16_t c) { return c == u'+' || c == u'-' || c == u' '; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmed(text[begin].unicode()))
        ++begin;
    while (end > begin && trimmed(text[end - 1].unicode()))
        --end;
    if (begin == end) return std::nullopt;
    double unit = 0;
    switch (text[end - 1].unicode()) {
    case u'B':
        unit = 1;
        break;
    case u'K':
        unit = 1024;
        break;
    case u'M':
        unit = 1048576;
        break;
    case u'G':
        unit = 1073741824;
        break;
    default:
        return std::nullopt;
    }
    const auto number = readCDouble(QStringView(text).mid(begin, end - 1 - begin));
    if (!number) return std::nullopt;
    return *number * unit;
}

} // namespace kv
