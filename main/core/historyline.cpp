// The history record as one line of compact JSON: written with whole numbers kept whole and
// every string escaped, read strictly (the nine required keys, any others skipped).
#include "core/historyrecord.h"

#include "core/jsonlinereader.h"

#include <QLocale>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kv {
namespace {

// --- encoding -------------------------------------------------------------------------------

bool appendNumber(QByteArray& out, double value) {
    // JSON has no notation for infinity or NaN, so such a value is refused before anything is
    // appended. toJsonLine then gives up the whole line.
    if (!std::isfinite(value)) return false;
    // Whole numbers (byte counts, times in whole seconds) are written without a fraction.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        out += QByteArray::number(static_cast<qint64>(value));
    else
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return true;
}

// Works on the UTF-8 bytes, not on characters. The bytes of a multi-byte character are all 0x80 or
// above, so they match no case and pass through the default branch unchanged.
void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        // Where char is signed, a byte from 0x80 up is negative. Compared without this cast it
        // would count as below 0x20 and be escaped as a control character.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Writes the comma first, so it can only follow another member. The key goes out unescaped and
// must need no escaping. On false the key is already in out without a value, so the caller has to
// throw out away.
bool appendMember(QByteArray& out, const char* key, double value) {
    out += ",\"";
    out += key;
    out += "\":";
    return appendNumber(out, value);
}

void appendMember(QByteArray& out, const char* key, const QString& value) {
    out += ",\"";
    out += key;
    out += "\":";
    appendString(out, value);
}

// --- decoding -------------------------------------------------------------------------------

// The keys of a record, told apart by length first.
enum class Field {
    t,
    kind,
    swapUsed,
    swapTotal,
    compressed,
    diskFree,
    kernel,
    bootTime,
    note,
    preSwapUsed,
    preCompressed,
    preDiskFree,
    preKernel,
    plans,
    unknown
};

// The length picks the candidates, so is() compares exactly key.size() bytes of a key that has no
// terminating zero. A name must therefore stand under the case of its own length; under a longer
// one memcmp could read past its end. An empty key falls to the default and is unknown.
Field fieldOf(std::string_view key) {
    const auto is = [&key](const char* name) { return std::memcmp(key.data(), name, key.size()) == 0; };
    switch (key.size()) {
    case 1:
        return key[0] == 't' ? Field::t : Field::unknown;
    case 4:
        return is("kind") ? Field::kind : is("note") ? Field::note : Field::unknown;
    case 5:
        return is("plans") ? Field::plans : Field::unknown;
    case 6:
        return is("kernel") ? Field::kernel : Field::unknown;
    case 8:
        return is("swapUsed")   ? Field::swapUsed
               : is("diskFree") ? Field::diskFree
               : is("bootTime") ? Field::bootTime
                                : Field::unknown;
    case 9:
        return is("swapTotal") ? Field::swapTotal : is("preKernel") ? Field::preKernel : Field::unknown;
    case 10:
        return is("compressed") ? Field::compressed : Field::unknown;
    case 11:
        return is("preSwapUsed")   ? Field::preSwapUsed
               : is("preDiskFree") ? Field::preDiskFree
                                   : Field::unknown;
    case 13:
        return is("preCompressed") ? Field::preCompressed : Field::unknown;
    default:
        return Field::unknown;
    }
}

// Takes 2 or 2.0 but not 2.5. The bound lies just under 2^63 (about 9.22e18), so the cast below
// cannot overflow.
std::optional<qint64> wholeNumber(const JsonLineReader::Value& v) {
    if (v.kind != JsonLineReader::Kind::number || v.number != std::trunc(v.number) ||
        std::fabs(v.number) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(v.number);
}

} // namespace

std::optional<QByteArray> HistoryRecord::toJsonLine() const {
    QByteArray out;
    out.reserve(256);
    // The first member carries the opening brace and is written by hand, because appendMember
    // would put a comma before it.
    out += "{\"t\":";
    bool ok = appendNumber(out, t);
    appendMember(out, "kind", kind);
    // The append stands left of && so that it runs whatever ok holds, and ok stays false once one
    // number has failed. The line is built to its end either way and dropped there.
    ok = appendMember(out, "swapUsed", swapUsed) && ok;
    ok = appendMember(out, "swapTotal", swapTotal) && ok;
    ok = appendMember(out, "compressed", compressed) && ok;
    ok = appendMember(out, "diskFree", diskFree) && ok;
    out += ",\"kernel\":";
    // An integer always has a JSON form, so the kernel value bypasses appendNumber and cannot
    // fail.
    out += QByteArray::number(kernel);
    ok = appendMember(out, "bootTime", bootTime) && ok;
    appendMember(out, "note", note);
    // An absent value is left out rather than written as null; fromJsonLine reads both as absent.
    if (preSwapUsed) ok = appendMember(out, "preSwapUsed", *preSwapUsed) && ok;
    if (preCompressed) ok = appendMember(out, "preCompressed", *preCompressed) && ok;
    if (preDiskFree) ok = appendMember(out, "preDiskFree", *preDiskFree) && ok;
    if (preKernel) {
        out += ",\"preKernel\":";
        out += QByteArray::number(*preKernel);
    }
    if (!plans.isEmpty()) {
        out += ",\"plans\":[";
        for (qsizetype i = 0; i < plans.size(); ++i) {
            if (i > 0) out += ',';
            appendString(out, plans[i]);
        }
        out += ']';
    }
    out += '}';
    if (!ok) return std::nullopt;
    return out;
}

// Each member the reader delivers goes to its field, and its bit is set in found. A handler that
// returns false stops the reader and loses the whole line. A repeated key overwrites the earlier
// value, and setting its bit again changes nothing.
std::optional<HistoryRecord> HistoryRecord::fromJsonLine(const QByteArray& line) {
    if (!line.isValidUtf8()) return std::nullopt;
    using Kind = JsonLineReader::Kind;
    using Value = JsonLineReader::Value;
    HistoryRecord r;
    // The nine keys every record must have, one bit each.
    enum : unsigned {
        hasT = 1,
        hasKind = 2,
        hasSwapUsed = 4,
        hasSwapTotal = 8,
        hasCompressed = 16,
        hasDiskFree = 32,
        hasKernel = 64,
        hasBootTime = 128,
        hasNote = 256,
        // The sum of the nine bits, 1 + 2 + ... + 256. A tenth required key would take 512 and
        // make this 1023.
        hasAll = 511
    };
    unsigned found = 0;
    const auto number = [&](const Value& v, double& field, unsigned bit) {
        if (v.kind != Kind::number) return false;
        field = v.number;
        found |= bit;
        return true;
    };
    // The reader reuses one Value for all members and does not clear its text between them, so the
    // kind must be checked before the text is moved out.
    const auto text = [&](Value& v, QString& field, unsigned bit) {
        if (v.kind != Kind::string) return false;
        field = std::move(v.text);
        found |= bit;
        return true;
    };
    // An optional key: absent or null is fine, any other type spoils the record.
    const auto optionalNumber = [](const Value& v, std::optional<double>& field) {
        // The reset matters for a repeated key: a number followed by null for the same key ends as
        // absent.
        if (v.kind == Kind::null) {
            field.reset();
            return true;
        }
        if (v.kind != Kind::number) return false;
        field = v.number;
        return true;
    };
    // The reader keeps bare pointers into line, which has to stay alive and unchanged until
    // readObject returns.
    JsonLineReader reader(line.constData(), line.constData() + line.size());
    // The key is a view into the line or into a buffer the reader clears for the next member, so
    // it must not be kept after the call.
    const bool ok = reader.readObject([&](std::string_view key, Value& v) {
        switch (fieldOf(key)) {
        case Field::t:
            return number(v, r.t, hasT);
        case Field::kind:
            return text(v, r.kind, hasKind);
        case Field::swapUsed:
            return number(v, r.swapUsed, hasSwapUsed);
        case Field::swapTotal:
            return number(v, r.swapTotal, hasSwapTotal);
        case Field::compressed:
            return number(v, r.compressed, hasCompressed);
        case Field::diskFree:
            return number(v, r.diskFree, hasDiskFree);
        case Field::kernel: {
            const auto whole = wholeNumber(v);
            if (!whole) return false;
            r.kernel = *whole;
            found |= hasKernel;
            return true;
        }
        case Field::bootTime:
            return number(v, r.bootTime, hasBootTime);
        case Field::note:
            return text(v, r.note, hasNote);
        case Field::preSwapUsed:
            return optionalNumber(v, r.preSwapUsed);
        case Field::preCompressed:
            return optionalNumber(v, r.preCompressed);
        case Field::preDiskFree:
            return optionalNumber(v, r.preDiskFree);
        case Field::preKernel:
            if (v.kind == Kind::null) {
                r.preKernel.reset();
                return true;
            }
            // A fraction or a wrong type leaves preKernel empty, which the next line turns into a
            // refusal of the record.
            r.preKernel = wholeNumber(v);
            return r.preKernel.has_value();
        case Field::plans:
            // Our own addition: a malformed list only loses the plan words, the note still tells.
            r.plans = v.kind == Kind::array ? std::move(v.strings) : QStringList();
            return true;
        case Field::unknown:
            return true; // keys of other versions are ignored
        }
        return true;
    });
    // Valid JSON is not enough: a line that lacks only the note ends with found at 255 and is
    // refused.
    if (!ok || found != hasAll) return std::nullopt;
    return r;
}

} // namespace kv
