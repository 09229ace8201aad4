#pragma once
// A strict JSON reader for one history line. The history is read whole by the dashboard on the
// main thread, and a general document parser spends most of its time building objects that are
// thrown away; this one reads the values straight into the record and skips whatever it does not
// know (any valid JSON), and it rejects every line that is not one valid JSON object.
// Kept in the header, whole: it runs for every line of the file, and its steps inline.
#include <QString>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace kv {

// The line must be valid UTF-8 (strings are taken as they stand between escapes).
class JsonLineReader {
public:
    enum class Kind { none, null, boolean, number, string, array, object };
    struct Value {
        Kind kind = Kind::none;
        double number = 0;
        QString text;
        QStringList strings; // the string elements of an array
    };

    JsonLineReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    // Calls member(key, value) for each member of the line's one object; false on any fault.
    template <class Member> bool readObject(Member member) {
        skipSpace();
        if (!take('{')) return false;
        skipSpace();
        if (!take('}')) {
            std::string buffer;
            Value value;
            for (;;) {
                std::string_view key;
                buffer.clear();
                skipSpace();
                if (!readString(&buffer, &key)) return false;
                skipSpace();
                if (!take(':')) return false;
                value.kind = Kind::none;
                value.strings.clear();
                if (!readValue(&value, 0) || !member(key, value)) return false;
                skipSpace();
                if (take('}')) break;
                if (!take(',')) return false;
            }
        }
        skipSpace();
        return p_ == end_;
    }

private:
    static constexpr int maxDepth = 64;

    bool take(char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
            ++p_;
    }
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    // out may be null to skip the value; depth guards against deeply nested junk.
    bool readValue(Value* out, int depth) {
        skipSpace();
        if (p_ >= end_ || depth > maxDepth) return false;
        Value ignored;
        Value& v = out ? *out : ignored;
        switch (*p_) {
        case '"': {
            std::string buffer;
            std::string_view bytes;
            if (!readString(out ? &buffer : nullptr, out ? &bytes : nullptr)) return false;
            v.kind = Kind::string;
            if (out) v.text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            return true;
        }
        case '{':
            v.kind = Kind::object;
            return skipObject(depth);
        case '[':
            v.kind = Kind::array;
            return readArray(out ? &v.strings : nullptr, depth);
        case 't':
            v.kind = Kind::boolean;
            return literal("true");
        case 'f':
            v.kind = Kind::boolean;
            return literal("false");
        case 'n':
            v.kind = Kind::null;
            return literal("null");
        default:
            v.kind = Kind::number;
            return readNumber(&v.number);
        }
    }

    bool skipObject(int depth) {
        ++p_; // '{'
        skipSpace();
        if (take('}')) return true;
        for (;;) {
            skipSpace();
            if (!readString(nullptr, nullptr)) return false;
            skipSpace();
            if (!take(':') || !readValue(nullptr, depth + 1)) return false;
            skipSpace();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    bool readArray(QStringList* strings, int depth) {
        ++p_; // '['
        skipSpace();
        if (take(']')) return true;
        for (;;) {
            Value element;
            if (!readValue(strings ? &element : nullptr, depth + 1)) return false;
            if (strings && element.kind == Kind::string) strings->append(element.text);
            skipSpace();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool readHex4(char32_t* out) {
        if (end_ - p_ < 4) return false;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p_[i]);
            if (d < 0) return false;
            value = value * 16 + static_cast<char32_t>(d);
        }
        p_ += 4;
        *out = value;
        return true;
    }
    static void appendUtf8(std::string& s, char32_t c) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // The UTF-8 bytes of a string (the line was checked to be valid UTF-8 before): a view of the
    // line itself when the string has no escapes, else of buffer holding it decoded. Both may be
    // null to skip the string.
    bool readString(std::string* buffer, std::string_view* view) {
        if (!take('"')) return false;
        bool escaped = false;
        for (;;) {
            const char* run = p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20)
                ++p_;
            if (p_ >= end_ || static_cast<unsigned char>(*p_) < 0x20)
                return false; // unterminated, or a raw control character
            if (!escaped && *p_ == '"') {
                if (view) *view = std::string_view(run, static_cast<size_t>(p_ - run));
                ++p_;
                return true;
            }
            escaped = true;
            if (buffer) buffer->append(run, static_cast<size_t>(p_ - run));
            if (*p_++ == '"') {
                if (view) *view = *buffer;
                return true;
            }
            if (p_ >= end_) return false;
            const char escape = *p_++;
            char plain = 0;
            switch (escape) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                char32_t c = 0;
                if (!readHex4(&c)) return false;
                // A surrogate without its other half is still valid JSON (other writers emit it
                // from cut text): it reads as U+FFFD, so the line is kept, not dropped.
                if (c >= 0xDC00 && c <= 0xDFFF) c = 0xFFFD;
                if (c >= 0xD800 && c <= 0xDBFF) {
                    const char* afterHigh = p_;
                    char32_t low = 0;
                    if (literal("\\u") && readHex4(&low) && low >= 0xDC00 && low <= 0xDFFF) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        p_ = afterHigh; // whatever follows is read on its own
                        c = 0xFFFD;
                    }
                }
                if (buffer) appendUtf8(*buffer, c);
                continue;
            }
            default:
                return false;
            }
            if (buffer) *buffer += plain;
        }
    }

    // The JSON number grammar, then a locale-independent conversion.
    bool readNumber(double* out) {
        const char* start = p_;
        take('-');
        if (take('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        } else {
            return false;
        }
        if (take('.')) {
            if (!digits()) return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        const auto [ptr, ec] = std::from_chars(start, p_, *out);
        return ec == std::errc() && ptr == p_ && std::isfinite(*out);
    }
    bool digits() {
        const char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ > start;
    }

    const char* p_;
    const char* end_;
};

} // namespace kv
