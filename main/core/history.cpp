#include "core/history.h"

#include "core/clock.h"
#include "core/globals.h"
#include "core/levels.h"
#include "core/runner.h"
#include "core/snapshot.h"
#include "core/text/text.h"
#include "platform/ownfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

const QString kindSample = QStringLiteral("sample");
const QString kindBoot = QStringLiteral("boot");
const QString kindClean = QStringLiteral("clean");

// --- encoding -------------------------------------------------------------------------------

bool appendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) return false;
    // Whole numbers (byte counts, times in whole seconds) are written without a fraction.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        out += QByteArray::number(static_cast<qint64>(value));
    else
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return true;
}

void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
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

// A strict JSON reader for one history line. The history is read whole by the dashboard on the
// main thread, and a general document parser spends most of its time building objects that are
// thrown away; this one reads the values straight into the record and skips whatever it does not
// know (any valid JSON), and it rejects every line that is not one valid JSON object.
class LineReader {
public:
    enum class Kind { none, null, boolean, number, string, array, object };
    struct Value {
        Kind kind = Kind::none;
        double number = 0;
        QString text;
        QStringList strings; // the string elements of an array
    };

    LineReader(const char* begin, const char* end) : p_(begin), end_(end) {}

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

std::optional<qint64> wholeNumber(const LineReader::Value& v) {
    if (v.kind != LineReader::Kind::number || v.number != std::trunc(v.number) ||
        std::fabs(v.number) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(v.number);
}

// --- the file lock ----------------------------------------------------------------------------

// How long a writer waits for another Kelvrin process to finish with the file before giving up.
constexpr int writerLockWaitMs = 2000;
// The most of the file that is read: far above the trimmed size, and the newest records win.
constexpr qint64 readLimit = 8 * 1024 * 1024;

// A writer waits writerLockWaitMs for another Kelvrin process to finish with the file and then
// does without writing; a reader tries once (a half-written line it meets is skipped anyway).
// The lock lives on a file beside the history file: the trim replaces the history file by a new
// one, and a lock on the old one would no longer exclude anybody. Readers never create it:
// without a lock file nobody has written under the lock yet.
using platform::FileLock;
using platform::UniqueFd;

QString lockPath() {
    return History::path() + QStringLiteral(".lock");
}

void makeSupportDir() {
    QDir().mkpath(supportDir);
}

// The records of the file together with their lines as they were written, so the trim can keep
// each kept line byte for byte (keys of other versions included).
struct LoadedHistory {
    QList<HistoryRecord> records;
    QList<QByteArray> lines;
    bool readable = false; // a regular file that could be read (missing counts as readable)
    bool cut = false;      // only its newest readLimit bytes were read
};

// At most the last readLimit bytes, from a descriptor of a regular file; cut tells whether the
// file held more.
std::optional<QByteArray> readTail(int fd, bool* cut) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    const qint64 size = info.st_size;
    const qint64 from = size > readLimit ? size - readLimit : 0;
    *cut = from > 0;
    QByteArray data;
    data.resize(static_cast<qsizetype>(std::min(size, readLimit)));
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, static_cast<size_t>(data.size() - got), from + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += n;
    }
    data.truncate(got);
    if (from > 0) {
        // The first line was cut by the limit: it starts after the first line feed.
        const qsizetype feed = data.indexOf('\n');
        data = feed < 0 ? QByteArray() : data.mid(feed + 1);
    }
    return data;
}

// The records of the history file at a descriptor of it.
LoadedHistory loadFrom(int fd) {
    LoadedHistory loaded;
    const std::optional<QByteArray> tail = readTail(fd, &loaded.cut);
    if (!tail) return loaded;
    loaded.readable = true;
    const QByteArray& data = *tail;
    const qsizetype estimate = static_cast<qsizetype>(data.count('\n')) + 1;
    loaded.records.reserve(estimate);
    loaded.lines.reserve(estimate);
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0) end = data.size();
        if (end > start) {
            // Each line on its own: a cut-off append or a stray byte costs only that line.
            const QByteArray line = data.mid(start, end - start);
            if (auto record = HistoryRecord::fromJsonLine(line)) {
                loaded.records.append(std::move(*record));
                loaded.lines.append(line);
            }
        }
        start = end + 1;
    }
    return loaded;
}

LoadedHistory loadUnlocked() {
    const UniqueFd fd = platform::openRegularFile(History::path(), O_RDONLY);
    if (!fd.valid()) {
        LoadedHistory loaded;
        loaded.readable = errno == ENOENT;
        return loaded;
    }
    return loadFrom(fd.get());
}

// The dashboard and the reboot advice read the file on every refresh, while it changes at most
// every few minutes: the records last read are given again while the file is the same one, of the
// same size and change times. Only a file whose change time lay a second before that read counts as
// settled, since a change within the file system's timestamp step could keep its times.
struct FileStamp {
    QString path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp of(const QString& path, const struct stat& info) {
        return {path, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return path == o.path && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct ReadCache {
    QMutex mutex;
    std::optional<FileStamp> stamp;
    QList<HistoryRecord> records;
};

ReadCache& readCache() {
    static ReadCache cache;
    return cache;
}

QList<HistoryRecord> loadForReading() {
    const QString file = History::path();
    const UniqueFd fd = platform::openRegularFile(file, O_RDONLY);
    if (!fd.valid()) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {};
    const FileStamp stamp = FileStamp::of(file, info);
    ReadCache& cache = readCache();
    {
        QMutexLocker guard(&cache.mutex);
        if (cache.stamp && *cache.stamp == stamp) return cache.records;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const bool settled = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) < now.tv_sec - 1;
    const LoadedHistory loaded = loadFrom(fd.get());
    QMutexLocker guard(&cache.mutex);
    if (settled && loaded.readable) {
        cache.stamp = stamp;
        cache.records = loaded.records;
    } else {
        cache.stamp.reset();
        cache.records.clear();
    }
    return loaded.records;
}

bool appendUnlocked(const HistoryRecord& record) {
    const std::optional<QByteArray> encoded = record.toJsonLine();
    if (!encoded) return false;
    UniqueFd fd = platform::openRegularFile(History::path(), O_RDWR | O_CREAT | O_APPEND);
    if (!fd.valid()) return false;
    QByteArray bytes;
    bytes.reserve(encoded->size() + 2);
    // A last line without its line feed (an interrupted write) must not swallow this record.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
        char last = '\n';
        if (::pread(fd.get(), &last, 1, info.st_size - 1) == 1 && last != '\n') bytes += '\n';
    }
    bytes += *encoded;
    bytes += '\n';
    const bool ok = platform::writeAll(fd.get(), bytes);
    return fd.close() && ok;
}

bool rewriteUnlocked(const QList<QByteArray>& lines) {
    QByteArray text;
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 1;
    text.reserve(size);
    for (const QByteArray& line : lines) {
        text += line;
        text += '\n';
    }
    // A temporary file renamed over the old one: a reader sees the old file or the new one.
    QSaveFile file(History::path());
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Which records a trim keeps, in file order.
QList<qsizetype> prunedIndices(const QList<HistoryRecord>& records, qsizetype maximum) {
    const qsizetype count = records.size();
    QList<qsizetype> kept;
    if (count <= maximum) {
        kept.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            kept.append(i);
        return kept;
    }
    QList<bool> marked(count, false);
    for (qsizetype i = 0; i < count; ++i) {
        if (records[i].kind == kindSample) continue;
        marked[i] = true;
        if (i > 0) marked[i - 1] = true; // the state just before a reboot or a cleanup
    }
    const qsizetype newestFrom = count - maximum;
    kept.reserve(maximum + 64);
    for (qsizetype i = 0; i < count; ++i)
        if (i >= newestFrom || marked[i]) kept.append(i);
    return kept;
}

HistoryRecord makeRecord(const Snapshot& after, const QString& kind, const QString& note,
                         const Snapshot* before, const QStringList& plans, double now, double boot) {
    HistoryRecord r;
    r.t = now;
    r.kind = kind;
    r.swapUsed = after.swapUsed;
    r.swapTotal = after.swapTotal;
    r.compressed = after.compressed;
    r.diskFree = after.disk;
    r.kernel = after.kernel;
    r.bootTime = boot;
    r.note = note;
    if (before) {
        r.preSwapUsed = before->swapUsed;
        r.preCompressed = before->compressed;
        r.preDiskFree = before->disk;
        r.preKernel = before->kernel;
    }
    r.plans = plans;
    return r;
}

// --- process-wide sampling state ---------------------------------------------------------------

QMutex sampleMutex;
bool sampledThisLaunch = false;
double lastSampleAt = -1e300; // the distant past

// --- texts ------------------------------------------------------------------------------------

struct TimePattern {
    const char* locale;
    const char* dayTime;
    const char* day;
};

// The abbreviated month, day, hour and minute as each language writes them, and the day alone.
const QHash<QString, TimePattern>& timePatterns() {
    static const QHash<QString, TimePattern> table{
        {QStringLiteral("ko"), {"ko_KR", "M월 d일 HH:mm", "M월 d일"}},
        {QStringLiteral("en"), {"en_US", "MMM d, HH:mm", "MMM d"}},
        {QStringLiteral("ja"), {"ja_JP", "M月d日 HH:mm", "M月d日"}},
        {QStringLiteral("zh-Hans"), {"zh_CN", "M月d日 HH:mm", "M月d日"}},
        {QStringLiteral("zh-Hant"), {"zh_TW", "M月d日 HH:mm", "M月d日"}},
        {QStringLiteral("de"), {"de_DE", "d. MMM, HH:mm", "d. MMM"}},
        {QStringLiteral("es"), {"es_ES", "d MMM, HH:mm", "d MMM"}},
        {QStringLiteral("fr"), {"fr_FR", "d MMM HH:mm", "d MMM"}},
        {QStringLiteral("it"), {"it_IT", "d MMM, HH:mm", "d MMM"}},
        {QStringLiteral("pt"), {"pt_BR", "d 'de' MMM, HH:mm", "d 'de' MMM"}},
        {QStringLiteral("vi"), {"vi_VN", "HH:mm, d MMM", "d MMM"}},
        {QStringLiteral("ru"), {"ru_RU", "d MMM, HH:mm", "d MMM"}},
        {QStringLiteral("tr"), {"tr_TR", "d MMM HH:mm", "d MMM"}},
    };
    return table;
}

QString levelWord(qint64 kernel) {
    if (kernel < 2) return QStringLiteral("초록");
    if (kernel < 4) return QStringLiteral("노랑");
    return QStringLiteral("빨강");
}

QString pair(double before, double after) {
    return formatBytes(before) + QStringLiteral(" → ") + formatBytes(after);
}

} // namespace

// --- HistoryRecord ------------------------------------------------------------------------------

HistoryRecord HistoryRecord::make(const Snapshot& after, const QString& kind, const QString& note,
                                  const Snapshot* before, const QStringList& plans) {
    return makeRecord(after, kind, note, before, plans, Clock::now(), kv::bootTime());
}

std::optional<QByteArray> HistoryRecord::toJsonLine() const {
    QByteArray out;
    out.reserve(256);
    out += "{\"t\":";
    bool ok = appendNumber(out, t);
    appendMember(out, "kind", kind);
    ok = appendMember(out, "swapUsed", swapUsed) && ok;
    ok = appendMember(out, "swapTotal", swapTotal) && ok;
    ok = appendMember(out, "compressed", compressed) && ok;
    ok = appendMember(out, "diskFree", diskFree) && ok;
    out += ",\"kernel\":";
    out += QByteArray::number(kernel);
    ok = appendMember(out, "bootTime", bootTime) && ok;
    appendMember(out, "note", note);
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

std::optional<HistoryRecord> HistoryRecord::fromJsonLine(const QByteArray& line) {
    if (!line.isValidUtf8()) return std::nullopt;
    using Kind = LineReader::Kind;
    using Value = LineReader::Value;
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
        hasAll = 511
    };
    unsigned found = 0;
    const auto number = [&](const Value& v, double& field, unsigned bit) {
        if (v.kind != Kind::number) return false;
        field = v.number;
        found |= bit;
        return true;
    };
    const auto text = [&](Value& v, QString& field, unsigned bit) {
        if (v.kind != Kind::string) return false;
        field = std::move(v.text);
        found |= bit;
        return true;
    };
    // An optional key: absent or null is fine, any other type spoils the record.
    const auto optionalNumber = [](const Value& v, std::optional<double>& field) {
        if (v.kind == Kind::null) {
            field.reset();
            return true;
        }
        if (v.kind != Kind::number) return false;
        field = v.number;
        return true;
    };
    LineReader reader(line.constData(), line.constData() + line.size());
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
    if (!ok || found != hasAll) return std::nullopt;
    return r;
}

bool isMemoryCleanup(const HistoryRecord& record) {
    if (record.kind != kindClean) return false;
    if (!record.plans.isEmpty())
        return record.plans.contains(cleanupPlanSims) || record.plans.contains(cleanupPlanProcs) ||
               record.plans.contains(cleanupPlanDevs);
    // Older records carry only the note: the plan titles joined by " + " in the UI language of
    // the run, or the command line's kind followed by " (명령줄)".
    static const QStringList koreanWords{QStringLiteral("시뮬레이터"), QStringLiteral("놀고 있는"),
                                         QStringLiteral("작동하지 않는"), QStringLiteral("안드로이드")};
    static const QStringList englishTitles{QStringLiteral("Shut down and tidy iOS simulators"),
                                           QStringLiteral("End build and test tools idle for over 2 hours"),
                                           QStringLiteral("Stop Android emulators and Gradle")};
    static const QStringList commandLineNotes{
        QStringLiteral("sims (명령줄)"), QStringLiteral("procs (명령줄)"), QStringLiteral("devs (명령줄)")};
    const QString& note = record.note;
    for (const QString& word : koreanWords)
        if (note.contains(word)) return true;
    for (const QString& title : englishTitles)
        if (note.contains(title) || note.contains(translate(title))) return true;
    return commandLineNotes.contains(note);
}

// --- History ------------------------------------------------------------------------------------

namespace History {

QString path() {
    // Follows supportDir, which main sets once at start (and tests point at their own home).
    return supportDir + QStringLiteral("/history.jsonl");
}

QList<HistoryRecord> load() {
    if (!QFileInfo::exists(path()) && !QFileInfo(path()).isSymLink()) return {};
    // Shared when to be had at once; the dashboard reads on the main thread and never waits.
    FileLock lock(lockPath(), FileLock::shared, 0);
    return loadForReading();
}

bool append(const HistoryRecord& record) {
    makeSupportDir();
    FileLock lock(lockPath(), FileLock::exclusive, writerLockWaitMs);
    if (!lock.held()) return false;
    return appendUnlocked(record);
}

void sampleIfDue(const Snapshot& snapshot) {
    QMutexLocker guard(&sampleMutex);
    const double now = Clock::now();
    if (sampledThisLaunch && now - lastSampleAt <= sampleInterval) return;
    sampledThisLaunch = true;

    makeSupportDir();
    // Held from the read to the rewrite, so a record another process appends in between is
    // neither overwritten by the trim nor lost.
    FileLock lock(lockPath(), FileLock::exclusive, writerLockWaitMs);
    if (!lock.held()) {
        log(QStringLiteral("history: the lock could not be had, sample record not written: ") + lockPath());
        return;
    }
    const LoadedHistory loaded = loadUnlocked();
    if (!loaded.readable) {
        log(QStringLiteral("history: not a readable file, sample record not written: ") + History::path());
        return;
    }
    const QList<HistoryRecord>& records = loaded.records;
    const double boot = kv::bootTime();

    HistoryRecord record = makeRecord(snapshot, kindSample, QString(), nullptr, {}, now, boot);
    if (records.isEmpty()) {
        record.note = QStringLiteral("첫 기록");
    } else {
        const double lastBoot = records.last().bootTime;
        // A boot time of 0 means its source failed; that is no evidence of a reboot.
        if (boot > 0 && lastBoot > 0 && std::fabs(lastBoot - boot) > 5) {
            record.kind = kindBoot;
            record.note = QStringLiteral("재부팅 직후 첫 값");
        }
    }
    const bool appended = appendUnlocked(record);
    lastSampleAt = now;
    if (!appended) log(QStringLiteral("history: sample record not written: ") + History::path());

    const bool plainSample = !records.isEmpty() && record.kind == kindSample;
    const std::optional<QByteArray> newLine = record.toJsonLine();
    // A file grown past the read limit is trimmed too, to the records that were read.
    if (appended && newLine && plainSample && (records.size() > trimAbove || loaded.cut)) {
        QList<HistoryRecord> all = records;
        all.append(record);
        QList<QByteArray> lines = loaded.lines;
        lines.append(*newLine);
        QList<QByteArray> kept;
        for (const qsizetype i : prunedIndices(all, trimKeep))
            kept.append(lines[i]);
        if (!rewriteUnlocked(kept)) log(QStringLiteral("history: trim failed: ") + History::path());
    }
}

void resetForTest() {
    QMutexLocker guard(&sampleMutex);
    sampledThisLaunch = false;
    lastSampleAt = -1e300;
    ReadCache& cache = readCache();
    QMutexLocker cacheGuard(&cache.mutex);
    cache.stamp.reset();
    cache.records.clear();
}

} // namespace History

QList<HistoryRecord> pruneHistory(const QList<HistoryRecord>& records, qsizetype maximum) {
    if (records.size() <= maximum) return records;
    QList<HistoryRecord> kept;
    for (const qsizetype i : prunedIndices(records, maximum))
        kept.append(records[i]);
    return kept;
}

HistoryDateFormat historyDateFormat(const QString& language) {
    const auto found = timePatterns().constFind(language);
    const TimePattern pattern =
        found != timePatterns().constEnd() ? found.value() : timePatterns().value(QStringLiteral("en"));
    return {QLocale(QLatin1String(pattern.locale)), QString::fromUtf8(pattern.dayTime),
            QString::fromUtf8(pattern.day)};
}

QString historyTimeText(double t) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000.0)));
    const HistoryDateFormat format = historyDateFormat(providedLanguage());
    return format.locale.toString(when, format.dayTime);
}

QStringList historySummaryLines(const QList<HistoryRecord>& records) {
    QStringList lines;

    qsizetype boot = -1;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records[i].kind == kindBoot) {
            boot = i;
            break;
        }
    }
    if (boot < 0) {
        lines << QStringLiteral("재부팅 기록 없음 — 다음 재부팅 때 직전·직후 값을 자동으로 남깁니다");
    } else if (boot == 0) {
        lines << QStringLiteral("지난 재부팅: 직전 기록이 없어 비교할 수 없음");
    } else {
        const HistoryRecord& before = records[boot - 1];
        const HistoryRecord& after = records[boot];
        lines << QStringLiteral("지난 재부팅(") + historyTimeText(after.t) + QStringLiteral("): 스왑 ") +
                     pair(before.swapUsed, after.swapUsed) + QStringLiteral(", 압축 메모리 ") +
                     pair(before.compressed, after.compressed) + QStringLiteral(", 디스크 여유 ") +
                     pair(before.diskFree, after.diskFree) + QStringLiteral(", 압박 ") +
                     levelWord(before.kernel) + QStringLiteral(" → ") + levelWord(after.kernel);
    }

    const HistoryRecord* clean = nullptr;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records[i].kind == kindClean) {
            clean = &records[i];
            break;
        }
    }
    if (!clean || !clean->preSwapUsed || !clean->preCompressed || !clean->preDiskFree) {
        lines << QStringLiteral("앱 비우기 기록 없음 — 비우면 하기 전·한 뒤 값을 남깁니다");
    } else {
        QString line = QStringLiteral("앱 비우기(") + historyTimeText(clean->t) + QStringLiteral(", ") +
                       clean->note + QStringLiteral("): 스왑 ") + pair(*clean->preSwapUsed, clean->swapUsed) +
                       QStringLiteral(", 압축 메모리 ") + pair(*clean->preCompressed, clean->compressed) +
                       QStringLiteral(", 디스크 여유 ") + pair(*clean->preDiskFree, clean->diskFree);
        if (std::fabs(clean->diskFree - *clean->preDiskFree) < 0.05 * bytesPerGB)
            line += QStringLiteral(" (휴지통으로 옮긴 것은 비워야 여유가 늘어남)");
        lines << line;
    }
    return lines;
}

} // namespace kv
