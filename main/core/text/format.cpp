/*
 * Fills printf-like placeholders in a text with values taken in order. fillFormat walks the format
 * once, copies ordinary characters, and for each placeholder it knows takes the next QVariant and
 * turns it into text through integerText, floatText or the variant's own string. Both number
 * helpers look at the variant's stored type first, then try to read its text as a number, and
 * otherwise give that text back unchanged. Nothing here keeps state between calls or reports an
 * error: what cannot be filled stays visible in the result.
 */
#include "core/text/text.h"

#include <QMetaType>
#include <charconv>
#include <cmath>
#include <limits>

namespace kv {
namespace {

// printf "%.Nf" in the C locale, whatever locale the process runs in.
QString fixedText(double value, int precision) {
    // Handled apart so the spelling stays fixed: nan carries no sign, the infinities do.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan")
               : value < 0       ? QStringLiteral("-inf")
                                 : QStringLiteral("inf");
    // Large enough for the precisions fillFormat can pass: a sign, 309 digits for the largest
    // double, the point and 99 decimals make 410 characters.
    char buffer[512];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (ec != std::errc()) return QString::number(value, 'g', 17);
    // to_chars writes no terminating zero, so the length has to come from end.
    return QString::fromLatin1(buffer, end - buffer);
}

bool isIntegerType(int id) {
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

QString integerText(const QVariant& value) {
    const int id = value.typeId();
    // Unsigned types go their own way because a value above the signed 64-bit maximum would come
    // out negative through toLongLong.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt)
        return QString::number(value.toULongLong());
    if (isIntegerType(id)) return QString::number(value.toLongLong());
    if (id == QMetaType::Double || id == QMetaType::Float) {
        // Cut toward zero, as a conversion to an integer would.
        const double d = std::trunc(value.toDouble());
        // The bounds lie just inside the qint64 range, since converting a double outside it is
        // undefined. NaN fails both comparisons and so also ends as toString; -2.7 gives -2.
        if (d >= -9.2e18 && d <= 9.2e18) return QString::number(qint64(d));
        return value.toString();
    }
    bool ok = false;
    // Only whole numbers are read here: " 42 " becomes 42, while "4.5" does not parse and comes
    // back as it was, untrimmed.
    const qlonglong n = value.toString().trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : value.toString();
}

QString floatText(const QVariant& value, int precision) {
    const int id = value.typeId();
    // Integers pass through double, so those beyond 2^53 may lose their last digits.
    if (id == QMetaType::Double || id == QMetaType::Float || isIntegerType(id))
        return fixedText(value.toDouble(), precision);
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok); // QString reads in the C locale
    return ok ? fixedText(d, precision) : value.toString();
}

} // namespace

QString fillFormat(const QString& format, const QVariantList& values) {
    QString out;
    out.reserve(format.size() + 16 * values.size());
    qsizetype next = 0; // the next value to use
    const qsizetype size = format.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = format[i];
        // A percent sign as the very last character is copied as text; this test also makes
        // format[j] below valid.
        if (c != u'%' || i + 1 == size) {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            out.append(u'%');
            i = j + 1;
            continue;
        }
        // %@, %d, %ld, %lld, %f, %.Nf
        enum class Kind { none, text, integer, real } kind = Kind::none;
        // A plain %f gets six decimals, as in printf; "%.f" sets zero.
        int precision = 6;
        if (format[j] == u'@') {
            kind = Kind::text;
            ++j;
        } else if (format[j] == u'.' || format[j] == u'f') {
            if (format[j] == u'.') {
                ++j;
                int digits = 0;
                int p = 0;
                // At most two digits are read, which caps the precision at 99. In "%.123f" the 3
                // is then found where f is expected, so the whole is no placeholder.
                while (j < size && format[j].isDigit() && format[j].unicode() < 128 && digits < 2) {
                    p = p * 10 + (format[j].unicode() - u'0');
                    ++j;
                    ++digits;
                }
                precision = p;
            }
            if (j < size && format[j] == u'f') {
                kind = Kind::real;
                ++j;
            }
        } else {
            int longs = 0;
            // Zero, one or two l's are accepted and make no difference to the result, because
            // integerText goes by the variant's type.
            while (j < size && format[j] == u'l' && longs < 2) {
                ++j;
                ++longs;
            }
            if (j < size && format[j] == u'd') {
                kind = Kind::integer;
                ++j;
            }
        }
        if (kind == Kind::none) {
            // Not a placeholder this filler knows: keep the percent sign as written.
            out.append(u'%');
            // Resumes right after the percent sign rather than at j, so the characters looked at
            // are scanned again: "%5d" comes out unchanged, and in "%l%d" the later %d is still
            // filled. No value is used up.
            i = start + 1;
            continue;
        }
        if (next >= values.size()) {
            out.append(QStringView(format).mid(start, j - start)); // no value: keep the placeholder
        } else {
            // Values are used strictly left to right, and those left over are ignored. Inserted
            // text goes to out and is not scanned again, so a percent sign inside a value stays
            // literal.
            const QVariant& value = values[next++];
            switch (kind) {
            case Kind::text:
                out.append(value.toString());
                break;
            case Kind::integer:
                out.append(integerText(value));
                break;
            case Kind::real:
                out.append(floatText(value, precision));
                break;
            case Kind::none:
                break;
            }
        }
        i = j;
    }
    return out;
}

} // namespace kv
