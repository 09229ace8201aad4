#include "storage/plistfile.h"

#include "platform/readfile.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <cmath>
#include <cstring>

namespace kv {
namespace {

// Seconds from 1970 to 2001, the epoch of property-list dates.
constexpr double plistEpoch = 978307200;
// The dates the XML form can write (years 1 to 9999), in seconds since 1970: the binary form's
// real number can say any, and a date of 1e300 seconds is no date anyone works with.
constexpr double firstDate = -62135596800;
constexpr double lastDate = 253402300799;

// ---- XML

// A value element's text as a value; absent for an element of another kind or text that says no
// value of its kind.
std::optional<PlistValue> xmlValue(QStringView element, const QString& text) {
    PlistValue value;
    bool ok = false;
    if (element == u"string") {
        value.text = text;
        return value;
    }
    const QString trimmed = text.trimmed();
    if (element == u"integer") {
        value.kind = PlistValue::Kind::number;
        value.number = static_cast<double>(trimmed.toLongLong(&ok));
        if (!ok) value.number = static_cast<double>(trimmed.toULongLong(&ok));
    } else if (element == u"real") {
        value.kind = PlistValue::Kind::number;
        value.number = trimmed.toDouble(&ok);
    } else if (element == u"date") {
        const QDateTime date = QDateTime::fromString(trimmed, Qt::ISODate);
        value.kind = PlistValue::Kind::date;
        value.number = static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
        ok = date.isValid();
    }
    if (!ok) return std::nullopt;
    return value;
}

// The stream reader keeps its open elements in a list of its own, so a value nested however deep
// is stepped over in a loop, never by recursion.
std::optional<PlistValues> parseXml(QByteArrayView data, const QStringList& keys) {
    QXmlStreamReader xml(QByteArray::fromRawData(data.data(), data.size()));
    if (!xml.readNextStartElement()) return std::nullopt;
    if (xml.name() == u"plist" && !xml.readNextStartElement()) return std::nullopt;
    if (xml.name() != u"dict") return std::nullopt;
    PlistValues values;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key") return std::nullopt;
        const QString key = xml.readElementText();
        if (xml.hasError() || !xml.readNextStartElement()) return std::nullopt;
        const QStringView element = xml.name();
        const bool scalar =
            element == u"string" || element == u"integer" || element == u"real" || element == u"date";
        if (scalar && keys.contains(key) && !values.contains(key)) {
            const QString elementName = element.toString();
            const QString text = xml.readElementText();
            if (xml.hasError()) return std::nullopt;
            if (std::optional<PlistValue> value = xmlValue(elementName, text)) values.insert(key, *value);
        } else {
            xml.skipCurrentElement();
        }
    }
    // The rest of the document must be well-formed too.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) return std::nullopt;
    return values;
}

// ---- binary

quint64 bigEndian(const uchar* p, qsizetype size) {
    quint64 value = 0;
    for (qsizetype i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The binary form: objects after an 8-byte header, an offset table after them and a 32-byte
// trailer naming the top object. Only the top dictionary and the values of the keys asked for are
// read; every count, offset and reference is checked against the bytes there are before use.
class BinaryPlist {
public:
    explicit BinaryPlist(QByteArrayView data)
        : bytes_(reinterpret_cast<const uchar*>(data.data())), size_(data.size()) {}

    std::optional<PlistValues> read(const QStringList& keys) {
        if (!readTrailer()) return std::nullopt;
        const std::optional<qsizetype> top = objectAt(top_);
        if (!top || bytes_[*top] >> 4 != 0xD) return std::nullopt;
        qsizetype at = *top + 1;
        const std::optional<quint64> count = countAt(bytes_[*top], at);
        if (!count || *count > quint64(objectsEnd_ - at) / quint64(2 * refSize_)) return std::nullopt;
        const qsizetype pairs = static_cast<qsizetype>(*count);
        PlistValues values;
        for (qsizetype i = 0; i < pairs; ++i) {
            const quint64 keyRef = bigEndian(bytes_ + at + i * refSize_, refSize_);
            const quint64 valueRef = bigEndian(bytes_ + at + (pairs + i) * refSize_, refSize_);
            PlistValue key;
            if (scalarAt(keyRef, key) != Read::value || key.kind != PlistValue::Kind::string)
                return std::nullopt;
            if (!keys.contains(key.text) || values.contains(key.text)) continue;
            PlistValue value;
            const Read read = scalarAt(valueRef, value);
            if (read == Read::damaged) return std::nullopt;
            if (read == Read::value) values.insert(key.text, value);
        }
        return values;
    }

private:
    enum class Read { value, otherKind, damaged };

    bool readTrailer() {
        if (size_ < 8 + 1 + 32 || std::memcmp(bytes_, "bplist00", 8) != 0) return false;
        const uchar* trailer = bytes_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        objects_ = bigEndian(trailer + 8, 8);
        top_ = bigEndian(trailer + 16, 8);
        const quint64 table = bigEndian(trailer + 24, 8);
        const quint64 tableRoom = quint64(size_ - 32);
        if (table < 9 || table > tableRoom) return false;
        if (objects_ == 0 || objects_ > (tableRoom - table) / quint64(offsetSize_) || top_ >= objects_)
            return false;
        objectsEnd_ = static_cast<qsizetype>(table);
        return true;
    }

    // Where object index starts; absent for a reference or offset out of bounds.
    std::optional<qsizetype> objectAt(quint64 index) const {
        if (index >= objects_) return std::nullopt;
        const quint64 offset =
            bigEndian(bytes_ + objectsEnd_ + static_cast<qsizetype>(index) * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= quint64(objectsEnd_)) return std::nullopt;
        return static_cast<qsizetype>(offset);
    }

    // The count in an object's marker, or in the integer object after it when the marker's low
    // four bits are all set; at moves past it.
    std::optional<quint64> countAt(uchar marker, qsizetype& at) const {
        if ((marker & 0xF) != 0xF) return marker & 0xF;
        if (at >= objectsEnd_ || bytes_[at] >> 4 != 0x1 || (bytes_[at] & 0xF) > 3) return std::nullopt;
        const qsizetype size = qsizetype(1) << (bytes_[at] & 0xF);
        ++at;
        if (size > objectsEnd_ - at) return std::nullopt;
        const quint64 count = bigEndian(bytes_ + at, size);
        at += size;
        return count;
    }

    Read scalarAt(quint64 index, PlistValue& out) const {
        const std::optional<qsizetype> start = objectAt(index);
        if (!start) return Read::damaged;
        const uchar marker = bytes_[*start];
        qsizetype at = *start + 1;
        const qsizetype room = objectsEnd_ - at;
        switch (marker >> 4) {
        case 0x1: { // integer of 1, 2, 4, 8 or 16 bytes; 8 bytes are signed, of 16 the low 8 count
            if ((marker & 0xF) > 4) return Read::damaged;
            const qsizetype size = qsizetype(1) << (marker & 0xF);
            if (size > room) return Read::damaged;
            const quint64 bits = bigEndian(bytes_ + at + (size == 16 ? 8 : 0), size == 16 ? 8 : size);
            out.kind = PlistValue::Kind::number;
            out.number =
                size == 8 ? static_cast<double>(static_cast<qint64>(bits)) : static_cast<double>(bits);
            return Read::value;
        }
        case 0x2: { // real of 4 or 8 bytes
            const qsizetype size = qsizetype(1) << (marker & 0xF);
            if ((size != 4 && size != 8) || size > room) return Read::damaged;
            out.kind = PlistValue::Kind::number;
            out.number = size == 4 ? floatAt(at) : doubleAt(at);
            return Read::value;
        }
        case 0x3: { // date: 8-byte real, seconds since 2001
            if (marker != 0x33 || room < 8) return Read::damaged;
            const double seconds = plistEpoch + doubleAt(at);
            if (!(seconds >= firstDate && seconds <= lastDate)) return Read::otherKind;
            out.kind = PlistValue::Kind::date;
            out.number = seconds;
            return Read::value;
        }
        case 0x5:   // ASCII string, a byte each
        case 0x6: { // UTF-16 string, big-endian, two bytes each
            const std::optional<quint64> count = countAt(marker, at);
            const qsizetype unit = marker >> 4 == 0x5 ? 1 : 2;
            if (!count || *count > quint64(objectsEnd_ - at) / quint64(unit)) return Read::damaged;
            const qsizetype length = static_cast<qsizetype>(*count);
            out.kind = PlistValue::Kind::string;
            if (unit == 1) {
                out.text = QString::fromUtf8(reinterpret_cast<const char*>(bytes_ + at), length);
            } else {
                out.text = QString(length, Qt::Uninitialized);
                QChar* chars = out.text.data();
                for (qsizetype i = 0; i < length; ++i)
                    chars[i] = QChar(static_cast<char16_t>(bytes_[at + 2 * i] << 8 | bytes_[at + 2 * i + 1]));
            }
            return Read::value;
        }
        default:
            return Read::otherKind;
        }
    }

    double floatAt(qsizetype at) const {
        const quint32 bits = static_cast<quint32>(bigEndian(bytes_ + at, 4));
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double doubleAt(qsizetype at) const {
        const quint64 bits = bigEndian(bytes_ + at, 8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    const uchar* bytes_;
    qsizetype size_;
    qsizetype offsetSize_ = 0;
    qsizetype refSize_ = 0;
    quint64 objects_ = 0;
    quint64 top_ = 0;
    qsizetype objectsEnd_ = 0; // the objects lie in [8, objectsEnd_), the offset table after them
};

} // namespace

std::optional<PlistValues> parsePlist(QByteArrayView data, const QStringList& keys) {
    if (data.startsWith("bplist")) return BinaryPlist(data).read(keys);
    return parseXml(data, keys);
}

std::optional<PlistValues> readPlistFile(const QString& path, qint64 maxBytes, const QStringList& keys) {
    const std::optional<QByteArray> data = platform::readRegularFile(path, maxBytes);
    if (!data) return std::nullopt;
    return parsePlist(*data, keys);
}

} // namespace kv
