// The property-list reader: the values libplist writes (an implementation not our own), read back
// from both forms, and bytes no writer makes, which must never end the process.
#include "plistbytes.h"
#include "testmain.h"
#include "testutil.h"

#include "storage/plistfile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The keys asked for in both damage tests. plausible() uses the same list as its whitelist, so a
// key added here is requested and accepted together.
const QStringList deviceKeys = {"name", "state", "lastBootedAt"};

// The values as one line, keys in order: "name=string Deep; state=number 3", or "absent".
QString describe(const std::optional<kv::PlistValues>& values) {
    // "absent" means no dictionary could be read at all. A dictionary that was read but held none
    // of the wanted values gives an empty line instead, and many rows below depend on that
    // difference.
    if (!values) return QStringLiteral("absent");
    QStringList parts;
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
        switch (it->kind) {
        case kv::PlistValue::Kind::string:
            parts << it.key() + "=string " + it->text;
            break;
        case kv::PlistValue::Kind::number:
            // Seventeen digits print whole numbers in full: 1 << 40 becomes 1099511627776, where
            // the default six digits would give 1.09951e+12 and hide a wrong low digit.
            parts << it.key() + "=number " + QString::number(it->number, 'g', 17);
            break;
        case kv::PlistValue::Kind::date:
            parts << it.key() + "=date " + QString::number(it->number, 'f', 3);
            break;
        }
    }
    // Sorting the finished parts makes the line independent of the container's iteration order, so
    // expected strings list keys alphabetically: "big" before "state".
    std::sort(parts.begin(), parts.end());
    return parts.join("; ");
}

// A dictionary of every kind of value, written by libplist.
QByteArray everyKind(bool binary) {
    // The keys fall into three groups: values the reader returns (strings, numbers, a date), kinds
    // it leaves out (flag, blob, list, inner), and innerOnly, which exists only inside the nested
    // dictionary. readsTheValuesAskedFor asks for each group in turn, so a new key here needs a
    // row there.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "name", plist_new_string("iPhone 15 — 한글 ☃"));
    plist_dict_set_item(dict, "ascii", plist_new_string("Plain"));
    plist_dict_set_item(dict, "empty", plist_new_string(""));
    plist_dict_set_item(dict, "state", plist_new_uint(3));
    plist_dict_set_item(dict, "big", plist_new_uint(1ULL << 40));
    plist_dict_set_item(dict, "level", plist_new_real(2.5));
    // libplist counts dates from the start of 2001, while the reader answers in Unix time. The
    // expected value is therefore 978307200 + 700000000 = 1678307200.
    plist_dict_set_item(dict, "lastBootedAt", plist_new_date(700000000, 0));
    plist_dict_set_item(dict, "flag", plist_new_bool(1));
    plist_dict_set_item(dict, "blob", plist_new_data("abc", 3));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("inside"));
    plist_dict_set_item(dict, "list", list);
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "innerOnly", plist_new_string("nested"));
    plist_dict_set_item(dict, "inner", inner);
    return kt::libplistBytes(dict, binary);
}

// The small device.plist the mutations start from.
QByteArray smallDevice() {
    // Kept small because mutatedBinaries parses some 256 variants for each byte of it. The list
    // adds nested objects that are not asked for, so that damage can also land in parts the reader
    // has no need to return.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "state", plist_new_uint(1));
    plist_dict_set_item(dict, "name", plist_new_string("iPhone 15"));
    plist_dict_set_item(dict, "lastBootedAt", plist_new_date(700000000, 0));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("x"));
    plist_array_append_item(list, plist_new_real(1.5));
    plist_dict_set_item(dict, "list", list);
    return kt::libplistBytes(dict, true);
}

// {name: "Good"} with one object replaced, to forge one fault at a time.
QByteArray withObject(int index, const QByteArray& object, int refSize = 1) {
    // Object 0 is the dictionary, 1 its key and 2 its value, with 0 as the top. The replacement
    // may have another length, since the file is built after the swap and the offsets follow from
    // the new sizes; only the fault inside the object remains.
    QList<QByteArray> objects = {kt::bplistDict({1}, {2}, refSize), kt::bplistAscii("name"),
                                 kt::bplistAscii("Good")};
    objects[index] = object;
    return kt::bplist(objects, 0, refSize);
}

// A good file with its bytes from the end's offset (negative: from the end) replaced.
QByteArray patched(QByteArray bytes, qsizetype at, const QByteArray& with) {
    // A negative position suits the trailer, whose fields sit at fixed distances from the end: in
    // a 56-byte file, -26 becomes 30. The bytes are overwritten, not inserted, so the length and
    // every other offset stay as they were.
    if (at < 0) at += bytes.size();
    bytes.replace(at, with.size(), with);
    return bytes;
}

QByteArray real8(double value) {
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return kt::bigEndian(bits, 8);
}

// Every result a damaged file may give: nothing, or only keys asked for, each of its kind.
bool plausible(const std::optional<kv::PlistValues>& values) {
    if (!values) return true;
    for (auto it = values->constBegin(); it != values->constEnd(); ++it) {
        if (!deviceKeys.contains(it.key())) return false;
        // Written as "not inside the range" so that NaN is refused too: both comparisons are false
        // for NaN, and the negation turns that into a failure. Testing for "below or above" would
        // let it pass. Strings and numbers are accepted whatever they hold, because one changed
        // byte can yield a different but well-formed name or state.
        if (it->kind == kv::PlistValue::Kind::date &&
            !(it->number >= -62135596800.0 && it->number <= 253402300799.0))
            return false;
    }
    return true;
}

} // namespace

// Each test slot takes its rows from the _data slot of the same name and compares one line from
// describe(). The tests go from well-formed files to forged ones, then to systematic damage, and
// end with the reader that opens files by path.
class PlistFileTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheValuesAskedFor_data() {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("expected");
        const QString date = QString::number(978307200.0 + 700000000, 'f', 3);
        // Every row is added twice, so both forms must give identical text from the same
        // dictionary. The form goes into the row name to keep the names distinct.
        for (const bool binary : {false, true}) {
            const char* form = binary ? "binary " : "xml ";
            const auto row = [form, binary](const char* name, const QStringList& keys,
                                            const QString& expected) {
                QTest::newRow(qPrintable(QString(form) + name)) << binary << keys << expected;
            };
            row("non-ASCII string", {"name"}, QStringLiteral("name=string iPhone 15 — 한글 ☃"));
            // An empty string is a value, not a missing key: it prints as "empty=string " with a
            // trailing blank.
            row("ASCII and empty strings", {"ascii", "empty"}, "ascii=string Plain; empty=string ");
            row("integers", {"state", "big"}, "big=number 1099511627776; state=number 3");
            row("real", {"level"}, "level=number 2.5");
            row("date", {"lastBootedAt"}, "lastBootedAt=date " + date);
            // Expects an empty line, not "absent": values of these kinds are skipped without
            // giving up the dictionary that holds them.
            row("boolean, data, array and dictionary are no values", {"flag", "blob", "list", "inner"}, "");
            row("a key of a nested dictionary is not the top's", {"innerOnly"}, "");
            row("keys not asked for are left out", {"state", "missing"}, "state=number 3");
        }
    }
    void readsTheValuesAskedFor() {
        QFETCH(bool, binary);
        QFETCH(QStringList, keys);
        QFETCH(QString, expected);
        QCOMPARE(describe(kv::parsePlist(everyKind(binary), keys)), expected);
    }

    // Bytes no writer makes: nested far too deep, forged counts, offsets and references, values
    // of impossible sizes. Each gives what can be read of it, or nothing, and costs little.
    void hostileBytes_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        // Deep enough that a reader calling itself once per level would risk running out of stack,
        // which ends the process rather than failing a comparison.
        const int deep = 200000;
        QTest::newRow("xml 200,000 deep as the whole file") << kt::deepXmlPlist(deep, true) << "absent";
        // The nest is the value of a key nobody asked for. It has to be passed over without losing
        // the name next to it, unlike the row above, where the nest is all there is.
        QTest::newRow("xml 200,000 deep beside the name")
            << kt::deepXmlPlist(deep, false) << "name=string Deep";
        QTest::newRow("binary 200,000 deep as the whole file") << kt::deepBinaryPlist(deep, true) << "absent";
        QTest::newRow("binary 200,000 deep beside the name")
            << kt::deepBinaryPlist(deep, false) << "name=string Deep";
        // Object 4 is an array whose two references both point at itself. Following them would
        // never end and would double the work at each level, 2, 4, 8 and so on; the name, object
        // 3, has to come out all the same.
        QTest::newRow("binary array holding itself")
            << kt::bplist({kt::bplistDict({1, 2}, {3, 4}), kt::bplistAscii("name"), kt::bplistAscii("nest"),
                           kt::bplistAscii("Loop"), kt::bplistRefs(0xA, {4, 4}, 1)})
            << "name=string Loop";
        QTest::newRow("binary dictionary that is its own key")
            << withObject(0, kt::bplistDict({0}, {2})) << "absent";
        // The explicit length 5 keeps the NUL and the two letters after it; without it the literal
        // would end at "na". The odd key must not disturb the proper "name" beside it, which
        // shares its value, object 3.
        QTest::newRow("binary key holding a NUL")
            << kt::bplist({kt::bplistDict({1, 2}, {3, 3}), kt::bplistAscii(QByteArray("na\0me", 5)),
                           kt::bplistAscii("name"), kt::bplistAscii("Kept")})
            << "name=string Kept";
        // A device.plist written by libplist with one byte inserted into its offset table, on
        // which libplist itself fails an assertion: the offsets moved are of nested objects, so
        // the values asked for still read.
        QFile inserted(kt::fixture("plists/inserted-byte.bplist"));
        // A failed QVERIFY leaves this function at once, so without the fixture file none of the
        // rows below would be added.
        QVERIFY(inserted.open(QIODevice::ReadOnly));
        QTest::newRow("binary with a byte inserted into its offsets")
            << inserted.readAll()
            << "lastBootedAt=date 1678307200.000; name=string iPhone 15; state=number 3";
        // The unchanged file that the patched rows start from. Its layout is 8 header bytes,
        // objects of 3, 5 and 5 bytes, then three one-byte offsets at 21 to 23 and the 32-byte
        // trailer at 24 to 55: 56 bytes in all. The negative positions below count back from that
        // end.
        const QByteArray good = withObject(0, kt::bplistDict({1}, {2}));
        QTest::newRow("binary good") << good << "name=string Good";
        QTest::newRow("binary header only") << QByteArray("bplist00") << "absent";
        QTest::newRow("binary of another version") << patched(good, 6, "01") << "absent";
        // The trailer is located from the end, so one lost byte shifts each of its fields by one.
        QTest::newRow("binary cut before its trailer") << good.chopped(1) << "absent";
        // Byte 30 holds the width of an offset. The zero is built as QByteArray(1, '\0') because
        // the literal "\0" would convert to an empty array and patch nothing.
        QTest::newRow("binary offsets 0 bytes wide") << patched(good, -26, QByteArray(1, '\0')) << "absent";
        // Nine bytes do not fit a 64-bit integer, so such an offset cannot be held even where the
        // file has room for it.
        QTest::newRow("binary offsets 9 bytes wide") << patched(good, -26, "\x09") << "absent";
        QTest::newRow("binary references 0 bytes wide")
            << patched(good, -25, QByteArray(1, '\0')) << "absent";
        // Read into a signed 64-bit number, 2^63 turns negative and would slip under a plain "not
        // more than" check.
        QTest::newRow("binary 2^63 objects") << patched(good, -24, kt::bigEndian(1ULL << 63, 8)) << "absent";
        QTest::newRow("binary no objects") << patched(good, -24, kt::bigEndian(0, 8)) << "absent";
        // The three objects are numbered 0 to 2, which makes 3 the first index out of range.
        QTest::newRow("binary top beyond the objects") << patched(good, -16, kt::bigEndian(3, 8)) << "absent";
        // An offset equal to the file's size, 56, leaves not one byte for the table.
        QTest::newRow("binary offset table past the end")
            << patched(good, -8, kt::bigEndian(quint64(good.size()), 8)) << "absent";
        QTest::newRow("binary offset table over the header")
            << patched(good, -8, kt::bigEndian(2, 8)) << "absent";
        // Position -35 is byte 21, the first entry of the table, which locates the dictionary. It
        // is set to 21, the start of the table itself: inside the file, but no longer among the
        // objects.
        QTest::newRow("binary offset into the offset table")
            << patched(good, -35, QByteArray(1, char(good.size() - 35))) << "absent";
        QTest::newRow("binary reference past the objects")
            << withObject(0, kt::bplistDict({1}, {7})) << "absent";
        // A dictionary needs two references per pair, and 2 * 2^63 wraps to 0 in 64 bits. A size
        // check made after that multiplication would find that nothing is needed and let the count
        // through.
        QTest::newRow("binary dictionary of 2^63 pairs")
            << withObject(0, kt::bplistMarker(0xD, 1ULL << 63) + "\x01\x02") << "absent";
        // The low four bits F say that the count follows as an integer, and 0x13 announces one of
        // eight bytes. The dictionary is placed last, with 2 as the top, so those bytes would have
        // to come from the offset table.
        QTest::newRow("binary dictionary count cut off")
            << kt::bplist({kt::bplistAscii("name"), kt::bplistAscii("Good"), "\xDF\x13\x00"}, 2) << "absent";
        // Where the integer marker of the count belongs stands 0x51, the marker of a one-letter
        // string.
        QTest::newRow("binary dictionary count that is no integer")
            << withObject(0, "\xDF\x51\x01\x02") << "absent";
        QTest::newRow("binary string longer than the file")
            << withObject(2, kt::bplistMarker(0x5, 1000) + "Good") << "absent";
        // Each unit takes two bytes, so 2^62 units need 2^63 bytes, one more than a signed 64-bit
        // size can hold.
        QTest::newRow("binary UTF-16 string of 2^62 units")
            << withObject(2, kt::bplistMarker(0x6, 1ULL << 62) + "\x00G") << "absent";
        // Half of a surrogate pair is kept as it stands instead of rejecting the file. The length
        // 3 is spelled out because the last byte is a NUL.
        QTest::newRow("binary UTF-16 lone surrogate")
            << withObject(2, QByteArray("\x61\xD8\x00", 3)) << "name=string " + QString(QChar(0xD800));
        // Compare with the next row: a key that is no string makes the whole dictionary
        // unreadable, while a value of an unwanted kind costs just that value.
        QTest::newRow("binary key that is a number") << withObject(1, "\x10\x05") << "absent";
        QTest::newRow("binary value of another kind") << withObject(2, "\x09") << "";
        // The low four bits of an integer's marker are a power of two: 5 means 2^5 = 32 bytes, far
        // more than a 64-bit number.
        QTest::newRow("binary integer of 32 bytes")
            << withObject(2, QByteArray("\x15") + QByteArray(32, '\x01')) << "absent";
        // The marker asks for eight bytes and one is left. Offset table and trailer follow, so the
        // file itself is long enough; the value has to end before the table, not merely before the
        // end of the file.
        QTest::newRow("binary integer past the end") << withObject(2, "\x13\x01") << "absent";
        QTest::newRow("binary real of 2 bytes") << withObject(2, "\x21\x40\x00") << "absent";
        const QByteArray nameAsDate = kt::bplistAscii("lastBootedAt");
        // The structure is sound and the number alone is unusable, so the date is dropped and the
        // dictionary stays: an empty line. The last two date rows break the structure itself, and
        // the whole file is given up.
        QTest::newRow("binary date of 1e300 seconds")
            << kt::bplist({kt::bplistDict({1}, {2}), nameAsDate, "\x33" + real8(1e300)}) << "";
        QTest::newRow("binary date of -1e300 seconds")
            << kt::bplist({kt::bplistDict({1}, {2}), nameAsDate, "\x33" + real8(-1e300)}) << "";
        QTest::newRow("binary date that is not a number")
            << kt::bplist({kt::bplistDict({1}, {2}), nameAsDate, "\x33" + real8(std::nan(""))}) << "";
        QTest::newRow("binary date cut off")
            << kt::bplist({kt::bplistDict({1}, {2}), nameAsDate, "\x33\x41"}) << "absent";
        QTest::newRow("binary date marker of another size")
            << kt::bplist({kt::bplistDict({1}, {2}), nameAsDate, "\x32" + real8(1)}) << "absent";

        // Opens the list and the dictionary. The rows built on it close both themselves, except
        // the one that tests an unclosed file.
        const QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
        QTest::newRow("xml good") << head + "<key>name</key><string>A &amp; B</string></dict></plist>"
                                  << "name=string A & B";
        // Neither an XML declaration nor a plist element is required around the dictionary.
        QTest::newRow("xml bare dictionary")
            << QByteArray("<dict><key>state</key><integer>3</integer></dict>") << "state=number 3";
        QTest::newRow("xml unclosed") << head + "<key>name</key><string>A</string>"
                                      << "absent";
        QTest::newRow("xml text after the end") << head + "</dict></plist><dict/>"
                                                << "absent";
        QTest::newRow("xml key without a value") << head + "<key>name</key></dict></plist>"
                                                 << "absent";
        QTest::newRow("xml value without a key") << head + "<string>A</string></dict></plist>"
                                                 << "absent";
        QTest::newRow("xml element inside a string")
            << head + "<key>name</key><string>A<b/></string></dict></plist>"
            << "absent";
        QTest::newRow("xml the whole file an array") << QByteArray("<plist><array/></plist>") << "absent";
        // As in the binary form, a bad value inside sound markup loses only itself, while broken
        // markup loses the file.
        QTest::newRow("xml integer that is no number")
            << head + "<key>state</key><integer>three</integer></dict></plist>"
            << "";
        // The number lies far above 2^64, about 1.8e19. It is dropped, neither clamped nor
        // wrapped.
        QTest::newRow("xml integer past 64 bits")
            << head + "<key>state</key><integer>99999999999999999999999</integer></dict></plist>"
            << "";
        QTest::newRow("xml date that is no date")
            << head + "<key>lastBootedAt</key><date>yesterday</date></dict></plist>"
            << "";
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">";
        // Each entity names the one before it ten times: a is 10 characters, b 100, and j, nine
        // steps on, 10^10. The file stays small; expanding the single &j; in it would take
        // gigabytes.
        for (char c = 'b'; c <= 'j'; ++c)
            laughs += QByteArray("<!ENTITY ") + c + " \"" +
                      (QByteArray("&") + char(c - 1) + ';').repeated(10) + "\">";
        laughs += "]><plist><dict><key>name</key><string>&j;</string></dict></plist>";
        QTest::newRow("xml entities that expand a billion times") << laughs << "absent";
        // An external entity is never fetched: the string stays empty.
        QTest::newRow("xml entity naming a file")
            << QByteArray(
                   "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                   "<plist><dict><key>name</key><string>&x;</string></dict></plist>")
            << "name=string ";
        QTest::newRow("empty") << QByteArray() << "absent";
        QTest::newRow("not a property list") << QByteArray("not a property list") << "absent";
        // Long enough to hold a header and a trailer, so its size alone gives no reason to turn it
        // away.
        QTest::newRow("NUL bytes") << QByteArray(64, '\0') << "absent";
    }
    void hostileBytes() {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(describe(kv::parsePlist(data, deviceKeys)), expected);
        // Bounds the cost as well as the answer: a forged count that is looped over could still
        // end in "absent", but late. The time is checked after the parse returns, so it reports
        // slowness and does not interrupt a hang.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    // Every single-byte change of a small binary plist: each gives nothing or plausible values.
    void mutatedBinaries_data() {
        QTest::addColumn<QString>("mutation");
        QTest::newRow("one byte inserted anywhere") << "insert";
        QTest::newRow("one byte replaced anywhere") << "replace";
        QTest::newRow("one byte removed anywhere") << "remove";
        QTest::newRow("cut short anywhere") << "cut";
    }
    void mutatedBinaries() {
        QFETCH(QString, mutation);
        const QByteArray original = smallDevice();
        // The undamaged file has to read in full first. plausible() accepts "absent", so a reader
        // that refused everything would otherwise pass all the mutations.
        QCOMPARE(describe(kv::parsePlist(original, deviceKeys)),
                 "lastBootedAt=date " + QString::number(978307200.0 + 700000000, 'f', 3) +
                     "; name=string iPhone 15; state=number 1");
        // Runs one past the last byte so that insertion also covers the very end; there a cut
        // yields the whole file. Replacing and removing need an existing byte and stop one
        // earlier.
        for (qsizetype at = 0; at <= original.size(); ++at) {
            QList<QByteArray> variants;
            if (mutation == "insert") {
                // Insert and remove change the array they are called on, hence a fresh copy for
                // each variant.
                for (int b = 0; b < 256; ++b)
                    variants << QByteArray(original).insert(at, char(b));
            } else if (mutation == "replace" && at < original.size()) {
                for (int b = 0; b < 256; ++b)
                    variants << patched(original, at, QByteArray(1, char(b)));
            } else if (mutation == "remove" && at < original.size()) {
                variants << QByteArray(original).remove(at, 1);
            } else if (mutation == "cut") {
                variants << original.left(at);
            }
            for (const QByteArray& variant : std::as_const(variants)) {
                const std::optional<kv::PlistValues> values = kv::parsePlist(variant, deviceKeys);
                // The damaged bytes are printed in hex, so a failing variant can be rebuilt from
                // the test output alone.
                QVERIFY2(plausible(values), qPrintable(variant.toHex() + ": " + describe(values)));
            }
        }
    }

    // The file reader takes regular files up to its limit; the library reads what it holds.
    void readsFilesUpToTheLimit() {
        QTemporaryDir dir;
        const QByteArray data = everyKind(true);
        QVERIFY(kt::writeFile(dir.filePath("Info.plist"), data));
        // The limit includes its own value: a file of exactly data.size() bytes is read, and with
        // a limit one byte lower it is absent. A missing file gives the same answer, so callers
        // cannot tell the two apart from the result.
        QCOMPARE(describe(kv::readPlistFile(dir.filePath("Info.plist"), data.size(), {"ascii"})),
                 "ascii=string Plain");
        QCOMPARE(describe(kv::readPlistFile(dir.filePath("Info.plist"), data.size() - 1, {"ascii"})),
                 "absent");
        QCOMPARE(describe(kv::readPlistFile(dir.filePath("missing.plist"), 1024, {"ascii"})), "absent");
    }
};

KELVRIN_TEST(PlistFileTest)
#include "tst_plistfile.moc"
