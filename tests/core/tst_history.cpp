/*
 * Runs the history through real files in a temporary home: encoding and decoding of record lines,
 * appending, sampling, trimming, and the texts built from the records. Before each case init()
 * points the home folder, the proc root and the clock at test values, and cleanup() puts the last
 * two back, so a case controls time through now and the boot time through a written stat file.
 * Most cases write a file with writeHistory(), call the history, and compare the notes of what
 * loads, because the notes number the records. Two cases also start this program again as a helper
 * process, which gets its home through an environment variable and reports on standard output.
 */
#include "core/clock.h"
#include "core/globals.h"
#include "core/history.h"
#include "core/text/text.h"
#include "platform/procfs.h"
#include "testmain.h"
#include "testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// init() writes this value into the stat file and record() uses it by default, so stored records
// and the running system agree on the boot. A case has to change one of the two to get a "boot"
// record.
constexpr double bootAt = 1700000000;
constexpr double GB = 1073741824.0;

// Only "clean" records get the values from before the cleanup. For other kinds the optional fields
// stay empty, which is why their lines have no "pre" keys. The figures before and after differ in
// each field, such as swap 3 GB to 2 GB, so a mix-up of the two shows in the summary texts.
kv::HistoryRecord record(const QString& kind, double t, const QString& note = {}, double boot = bootAt) {
    kv::HistoryRecord r;
    r.t = t;
    r.kind = kind;
    r.swapUsed = 2 * GB;
    r.swapTotal = 4 * GB;
    r.compressed = GB;
    r.diskFree = 50 * GB;
    r.kernel = 1;
    r.bootTime = boot;
    r.note = note;
    if (kind == QLatin1String("clean")) {
        r.preSwapUsed = 3 * GB;
        r.preCompressed = 2 * GB;
        r.preDiskFree = 40 * GB;
        r.preKernel = 2;
    }
    return r;
}

// Each record must be encodable, because the optional line is dereferenced unchecked: a NaN in one
// of them would leave nothing to dereference. The last line ends in a line feed too, so callers
// can add more lines directly behind it.
QByteArray lines(const QList<kv::HistoryRecord>& records) {
    QByteArray out;
    for (const kv::HistoryRecord& r : records)
        out += *r.toJsonLine() + '\n';
    return out;
}

// A missing file and an empty one both give an empty array. Callers that need to tell them apart
// have to check for the file themselves.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Notes serve as the identity of records here: one comparison of string lists shows which records
// are there, in what order, and whether one is doubled.
QStringList notes(const QList<kv::HistoryRecord>& records) {
    QStringList out;
    for (const kv::HistoryRecord& r : records)
        out << r.note;
    return out;
}

// A history of count records: samples, with "boot" or "clean" at the given positions.
QList<kv::HistoryRecord> history(qsizetype count, const QHash<qsizetype, QString>& special = {}) {
    // Record i has the note "i" and a time 600 s after the one before it. Even record 3000 is at
    // 1.6e9 + 1,800,000 s, long before the test clock's 1.8e9.
    QList<kv::HistoryRecord> out;
    for (qsizetype i = 0; i < count; ++i)
        out << record(special.value(i, QStringLiteral("sample")), 1.6e9 + double(i) * 600,
                      QString::number(i));
    return out;
}

// JSON written with single quotes, for readable test lines.
QByteArray json(const char* text) {
    return QByteArray(text).replace('\'', '"');
}

// Names the environment variable that carries the home folder to a helper process. The parent sets
// it and both helpers read it, so they work on the same history file as the case that started
// them.
const char* childHomeVar = "KELVRIN_HISTORY_CHILD_HOME";

// What reading and writing a history with a hostile file in its place gave, and how long it took.
struct HostileOutcome {
    // The counts start at -1, which no list size can be, so a value that was never filled in
    // cannot pass for an empty history.
    int loaded = -1;
    qint64 loadMs = 0;
    bool appended = false;
    qint64 writeMs = 0;
    int reloaded = -1;
};
// Shared by the case itself and the helper process, so both run the same steps in the same order:
// load, append, sample, load again. The second load shows whether one of the writes got through
// after all.
HostileOutcome hostileOutcome() {
    HostileOutcome out;
    QElapsedTimer timer;
    timer.start();
    out.loaded = static_cast<int>(kv::History::load().size());
    out.loadMs = timer.elapsed();
    // Restarted so that writeMs covers the append and the sample together. The limit checked in
    // hostileFiles() is therefore for two attempts to write, not one.
    timer.restart();
    out.appended = kv::History::append(record("clean", 1.8e9, "lost"));
    kv::History::sampleIfDue(kv::Snapshot());
    out.writeMs = timer.elapsed();
    out.reloaded = static_cast<int>(kv::History::load().size());
    return out;
}

} // namespace

// Test data columns hold their values in QVariant, which needs the type known to the meta-type
// system. summaryLines_data() passes lists of records that way.
Q_DECLARE_METATYPE(kv::HistoryRecord)

class HistoryTest : public QObject {
    Q_OBJECT
    std::unique_ptr<kt::TempHome> home;
    // Stands in for the proc file system and holds just the stat file that setBootTime() writes.
    // It has to outlive the use of its path as proc root.
    std::unique_ptr<QTemporaryDir> proc;
    QString oldProcRoot;
    // The clock function reads this member at each call, so a case moves time forward simply by
    // adding to it.
    double now = 1.8e9;

    // The btime line is put between other lines, as in a real stat file, so the reader has to find
    // it by its key. The cast drops fractions, since btime is in whole seconds. A failed write
    // marks the case as failed but returns only from this helper.
    void setBootTime(double seconds) {
        QVERIFY(kt::writeFile(proc->path() + "/stat", "cpu  1 2 3 4 5 6 7 0 0 0\nintr 0\nctxt 0\nbtime " +
                                                          QByteArray::number(qint64(seconds)) +
                                                          "\nprocesses 1\n"));
    }
    void writeHistory(const QByteArray& data) { QVERIFY(kt::writeFile(kv::History::path(), data)); }

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // files or the run state of the one before.
    void init() {
        home = std::make_unique<kt::TempHome>();
        proc = std::make_unique<QTemporaryDir>();
        // Saved before it is replaced, because cleanup() has to restore the root that was in force
        // earlier.
        oldProcRoot = kv::platform::procRoot();
        kv::platform::setProcRoot(proc->path());
        setBootTime(bootAt);
        now = 1.8e9;
        kv::Clock::setForTest([this] { return now; });
        // Forgets what the history remembers within a run. The next sampleIfDue() then counts as
        // the first of a run and writes without waiting for the interval; many cases below depend
        // on that.
        kv::History::resetForTest();
        kv::setCurrentLanguageProvider({});
    }
    // The clock function captures this object and the proc root names a temporary folder, so both
    // are reset before the folders are deleted.
    void cleanup() {
        kv::Clock::setForTest({});
        kv::platform::setProcRoot(oldProcRoot);
        kv::History::resetForTest();
        kv::setCurrentLanguageProvider({});
        proc.reset();
        home.reset();
    }

    void lineFormat() {
        // A quarter second has an exact binary form, so the time can be compared for equality
        // after the round trip. The note combines Korean text, quotes, a backslash and a line
        // feed, the characters an encoder most easily gets wrong.
        kv::HistoryRecord r =
            record(QStringLiteral("clean"), 1712345678.25, QStringLiteral("시뮬레이터\"a\"\\\n"));
        r.plans = QStringList{kv::cleanupPlanSims, kv::cleanupPlanDevs};
        const QByteArray line = *r.toJsonLine();
        QVERIFY(!line.contains(' ')); // compact
        QVERIFY(line.contains("\"note\":\"시뮬레이터\\\"a\\\"\\\\\\n\""));
        // The file is read line by line, so a raw line feed inside a note would split one record
        // into two broken lines. It has to appear as the two characters of its escape.
        QVERIFY(!line.contains('\n'));
        QVERIFY(line.contains("\"t\":1712345678.25"));
        // 2 × 1073741824 = 2147483648: a whole double is written out in full, with no exponent or
        // fraction.
        QVERIFY(line.contains("\"swapUsed\":2147483648"));
        QVERIFY(line.contains("\"preKernel\":2"));
        QVERIFY(line.contains("\"plans\":[\"sims\",\"devs\"]"));
        const auto back = kv::HistoryRecord::fromJsonLine(line);
        QVERIFY(back);
        QCOMPARE(back->t, r.t);
        QCOMPARE(back->note, r.note);
        QCOMPARE(back->preSwapUsed, r.preSwapUsed);
        QCOMPARE(back->preKernel, r.preKernel);
        QCOMPARE(back->plans, r.plans);

        // plan words are read from their own key only
        QByteArray withArrays = line;
        // Puts another array of plan-like words ahead of the real one. A decoder that took the
        // first array it met would return "procs" here.
        withArrays.replace("\"plans\":", "\"other\":[\"procs\"],\"plans\":");
        QCOMPARE(kv::HistoryRecord::fromJsonLine(withArrays)->plans, r.plans);

        // Absent optional values are left out of the line altogether rather than written as null.
        const QByteArray sample = *record(QStringLiteral("sample"), 1).toJsonLine();
        QVERIFY(!sample.contains("\"pre"));
        QVERIFY(!sample.contains("plans"));
        QVERIFY(!sample.contains("null"));

        kv::HistoryRecord broken = r;
        // JSON has no form for NaN. The encoder returns nothing, and append() must then report
        // failure and leave the file alone instead of writing a line that cannot be read back.
        broken.swapUsed = qQNaN();
        QVERIFY(!broken.toJsonLine());
        QVERIFY(!kv::History::append(broken));
        QVERIFY(readAll(kv::History::path()).isEmpty());
    }

    // Lines are read as a standard JSON reader would: any key order and number form, unknown keys
    // of any shape ignored, and anything that is not one valid JSON object rejected.
    void decoding_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("note");
        // The required fields apart from "t" and "note", which the line() helper below adds. Rows
        // can so replace or drop those two without repeating the rest.
        const QByteArray rest = json("'kind':'sample','swapUsed':1,'swapTotal':2,'compressed':3,'diskFree':4,"
                                     "'kernel':2,'bootTime':5");
        // The note is raw JSON, quotes included, so a row can pass null or a broken string.
        // Further keys go behind it and must bring their own leading comma.
        const auto line = [&rest](const QByteArray& note, const QByteArray& more = {}) {
            return "{\"t\":1," + rest + ",\"note\":" + note + more + "}";
        };
        QTest::newRow("all required keys") << line("\"\"") << true << "";
        // The same values in other spellings: 0.3e1 is 3, 5e0 is 5, and 2.0 passes as the whole
        // number that "kernel" needs. A negative swap figure is accepted as well, since only form
        // and type are checked.
        QTest::newRow("other key order, number forms")
            << json("{'note':'x','bootTime':5e0,'kernel':2.0,'diskFree':4.0,'compressed':0.3e1,"
                    "'swapTotal':2,'swapUsed':-1,'kind':'sample','t':1E+0}")
            << true << "x";
        // A carriage return is what stays at the end of a line when a file with CR LF endings is
        // split at its line feeds.
        QTest::newRow("spaces and a carriage return")
            << " { \"t\" : 1 , " + rest + " , \"note\" : \"a\" }\r" << true << "a";
        // Covers the short escapes, hex digits in either case, and a surrogate pair that has to be
        // joined into one character.
        QTest::newRow("escapes") << line("\"\\\"\\\\\\/\\n\\u00e9\\uD55C\\ud83d\\ude00\"") << true
                                 << QStringLiteral("\"\\/\né한😀");
        QTest::newRow("unknown keys of every shape")
            << line("\"n\"", ",\"a\":{\"b\":[1,{\"c\":null}],\"d\":true},\"e\":false,\"f\":[],\"g\":{}")
            << true << "n";
        // Null is allowed for an optional figure, while the row with a null note below is rejected
        // because the note is required.
        QTest::newRow("null pre key counts as absent") << line("\"\"", ",\"preSwapUsed\":null") << true << "";
        // Plans of the wrong type are dropped and the record stays. This is more lenient than for
        // the "pre" keys: a preKernel given as text, in a later row, costs the whole record.
        QTest::newRow("malformed plans are ignored") << line("\"\"", ",\"plans\":\"sims\"") << true << "";
        QTest::newRow("without note") << "{\"t\":1," + rest + "}" << false << "";
        QTest::newRow("note null") << line("null") << false << "";
        // 2.5 cannot be stored as a whole number, so the line is rejected rather than rounded. The
        // 2.0 of an earlier row shows that the fraction point alone is no reason to reject.
        QTest::newRow("kernel not whole")
            << QByteArray(line("\"\"")).replace("\"kernel\":2", "\"kernel\":2.5") << false << "";
        QTest::newRow("t as text") << QByteArray(line("\"\"")).replace("\"t\":1", "\"t\":\"1\"") << false
                                   << "";
        QTest::newRow("pre key of the wrong type") << line("\"\"", ",\"preKernel\":\"2\"") << false << "";
        QTest::newRow("array") << QByteArray("[1,2]") << false << "";
        QTest::newRow("two objects") << line("\"\"") + "{}" << false << "";
        QTest::newRow("cut off") << line("\"\"").left(50) << false << "";
        QTest::newRow("trailing comma") << line("\"\"", ",") << false << "";
        // This row and the next two hold numbers that lenient parsers accept but the JSON grammar
        // forbids.
        QTest::newRow("leading zero")
            << QByteArray(line("\"\"")).replace("\"t\":1", "\"t\":01") << false << "";
        QTest::newRow("plus sign") << QByteArray(line("\"\"")).replace("\"t\":1", "\"t\":+1") << false << "";
        QTest::newRow("bare fraction point")
            << QByteArray(line("\"\"")).replace("\"t\":1", "\"t\":1.") << false << "";
        // 1e999 is well-formed but exceeds the range of a double. It is rejected, so no infinite
        // value enters a record.
        QTest::newRow("number out of range")
            << QByteArray(line("\"\"")).replace("\"t\":1", "\"t\":1e999") << false << "";
        QTest::newRow("raw line feed in a string") << line("\"a\nb\"") << false << "";
        QTest::newRow("unknown escape") << line("\"\\x41\"") << false << "";
        // An unpaired surrogate escape does not cost the record: it is replaced by U+FFFD and the
        // text around it stays, as the next row shows with "x" and "A" behind a high surrogate.
        QTest::newRow("lone low surrogate") << line("\"\\udc00\"") << true << QStringLiteral("\uFFFD");
        QTest::newRow("high surrogate before text") << line("\"\\ud800x\\u0041\"") << true
                                                     << QStringLiteral("\uFFFDxA");
        QTest::newRow("single quotes") << json(line("''")).replace("\"", "'") << false << "";
        // The byte 0xFF occurs nowhere in valid UTF-8, so this line is rejected even though its
        // structure is intact.
        QTest::newRow("invalid byte in a string") << line("\"\xff\"") << false << "";
        // 200 nested arrays are valid JSON under an unknown key, yet the line is rejected: ignored
        // values have a depth limit too. The row with unknown keys of every shape shows that a few
        // levels are fine.
        QTest::newRow("deeply nested junk")
            << line("\"\"", ",\"x\":" + QByteArray(200, '[') + QByteArray(200, ']')) << false << "";
    }
    void decoding() {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QString, note);
        const auto record = kv::HistoryRecord::fromJsonLine(line);
        QCOMPARE(record.has_value(), ok);
        // The note is compared only when a record came back; rejected rows carry an empty one as
        // filler.
        if (record) QCOMPARE(record->note, note);
    }

    // Reading writes nothing: no folder for a missing file, no lock file beside an existing one.
    void readingWritesNothing() {
        QVERIFY(kv::History::load().isEmpty());
        QVERIFY(!QFile::exists(kv::supportDir));
        writeHistory(lines(history(2)));
        QCOMPARE(kv::History::load().size(), 2);
        // The listing names all plain files in the folder, so a lock or temporary file left by the
        // reader would show up here.
        QCOMPARE(QDir(kv::supportDir).entryList(QDir::Files), QStringList{"history.jsonl"});
    }

    // Readers are given the records last read while the file stays the same; every change of a
    // file that had settled (its times a few seconds old) is still seen.
    void readersSeeEveryChangeOfASettledFile() {
        QList<kv::HistoryRecord> records = history(3);
        const QString file = kv::History::path();
        // ReadWrite opens the file without cutting it, so it stays the same file. The new notes
        // have one digit like the old ones, so the size stays the same too, and neither can give
        // the change away.
        const auto rewriteInPlace = [&file](const QList<kv::HistoryRecord>& with) {
            QFile same(file);
            QVERIFY(same.open(QIODevice::ReadWrite));
            QCOMPARE(same.write(lines(with)), same.size());
        };
        // Rewritten within the file system's timestamp step, its times may not change.
        writeHistory(lines(history(3)));
        QCOMPARE(notes(kv::History::load()), (QStringList{"0", "1", "2"}));
        for (qsizetype i = 0; i < records.size(); ++i)
            records[i].note = QString::number(4 + i);
        // Follows the load at once, so identity, size and possibly even the times match what the
        // reader saw. The new notes appear only if records read from such a fresh file are not
        // reused.
        rewriteInPlace(records);
        QCOMPARE(notes(kv::History::load()), (QStringList{"4", "5", "6"}));

        records = history(3);
        writeHistory(lines(records));
        // Waits until both the modification and the status change time are at least two whole
        // seconds behind the clock. A file changed at 100.9 has the stamp 100 and the loop ends at
        // 102, so more than one real second has passed and a later write gets a different time.
        const auto settle = [&file] {
            struct stat info {};
            QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
            while (::time(nullptr) < std::max(info.st_mtime, info.st_ctime) + 2)
                QTest::qSleep(100);
        };
        settle();
        QCOMPARE(notes(kv::History::load()), (QStringList{"0", "1", "2"}));
        // A second load with no change in between, the one that may be answered from memory, has
        // to give the same records.
        QCOMPARE(notes(kv::History::load()), (QStringList{"0", "1", "2"}));

        // Rewritten in place to the same size.
        for (qsizetype i = 0; i < records.size(); ++i)
            records[i].note = QString::number(7 + i);
        // Here the file had settled, so its new times are the sign that the remembered records are
        // out of date.
        rewriteInPlace(records);
        QCOMPARE(notes(kv::History::load()), (QStringList{"7", "8", "9"}));

        settle();
        QCOMPARE(notes(kv::History::load()), (QStringList{"7", "8", "9"}));
        QVERIFY(kv::History::append(record(QStringLiteral("clean"), 5, QStringLiteral("new"))));
        QCOMPARE(notes(kv::History::load()), (QStringList{"7", "8", "9", "new"}));

        // Replaced by another file of the same size.
        settle();
        // Loads once more, so that the records of the file about to be replaced are the ones
        // remembered.
        QCOMPARE(kv::History::load().size(), 4);
        // "old" has as many letters as the appended "new" and all other fields are equal, so the
        // replacement has the same size. The next lines check this, since a different size would
        // make the case too easy.
        records.append(record(QStringLiteral("clean"), 5, QStringLiteral("old")));
        QVERIFY(kt::writeFile(file + ".new", lines(records)));
        QVERIFY(QFileInfo(file + ".new").size() == QFileInfo(file).size());
        // The rename puts a different file under the old name in one step, with no moment at which
        // the path is missing.
        QVERIFY(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()) == 0);
        QCOMPARE(notes(kv::History::load()), (QStringList{"7", "8", "9", "old"}));
    }

    // A damaged line costs only itself: the records around it all load.
    void damagedLines_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        const QList<kv::HistoryRecord> good = history(3);
        const QByteArray goodLines = lines(good);
        const QByteArray third = *good[2].toJsonLine();
        // The half record at the end has neither a closing brace nor a line feed; it is skipped
        // and the complete lines before it stay.
        QTest::newRow("truncated last line")
            << goodLines + third.left(third.size() / 2) << QStringList{"0", "1", "2"};
        QByteArray stray = goodLines;
        // The text "note":" is 8 characters long, so the bad byte lands just inside the string,
        // before the 1. The braces and quotes stay intact and only the encoding is wrong.
        stray.insert(stray.indexOf("\"note\":\"1\"") + 8, '\xff');
        QTest::newRow("invalid byte in the middle line") << stray << QStringList{"0", "2"};
        // The lines {} and [] are valid JSON but not records: one lacks the required keys and the
        // other is no object.
        QTest::newRow("garbage and blank lines") << "\n\nnot json\n" + goodLines + "\n{}\n[]\n"
                                                 << QStringList{"0", "1", "2"};
        // The line feed behind the NUL bytes makes them a line of their own, so the record after
        // them still loads. It repeats the third one, hence the second "2".
        QTest::newRow("NUL bytes from a crash") << goodLines + QByteArray(40, '\0') + "\n" + third + "\n"
                                                << QStringList{"0", "1", "2", "2"};
    }
    void damagedLines() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        writeHistory(file);
        QCOMPARE(notes(kv::History::load()), expected);
    }

    void appendAfterLineWithoutFeed() {
        const QList<kv::HistoryRecord> good = history(2);
        const QByteArray second = *good[1].toJsonLine();
        // The append must supply the missing line feed first. Otherwise the new record would join
        // the second one on one line and both would be unreadable.
        writeHistory(*good[0].toJsonLine() + '\n' + second); // complete, but its line feed is missing
        QVERIFY(kv::History::append(record(QStringLiteral("clean"), 5, QStringLiteral("new"))));
        QCOMPARE(notes(kv::History::load()), (QStringList{"0", "1", "new"}));
        QVERIFY(readAll(kv::History::path()).endsWith("\n"));

        // The first 20 bytes of a record cannot be decoded. As the new record starts on its own
        // line, only the fragment is lost.
        writeHistory(*good[0].toJsonLine() + '\n' + second.left(20)); // cut off mid-record
        QVERIFY(kv::History::append(record(QStringLiteral("clean"), 5, QStringLiteral("new"))));
        QCOMPARE(notes(kv::History::load()), (QStringList{"0", "new"}));
    }

    void appendCreatesFolderAndFile() {
        QVERIFY(!QFile::exists(kv::supportDir));
        QVERIFY(kv::History::append(record(QStringLiteral("sample"), 1, QStringLiteral("a"))));
        QVERIFY(kv::History::append(record(QStringLiteral("sample"), 2, QStringLiteral("b"))));
        QCOMPARE(readAll(kv::History::path()).count('\n'), 2);
        QCOMPARE(notes(kv::History::load()), (QStringList{"a", "b"}));
    }

    void firstRecord_data() {
        QTest::addColumn<QByteArray>("file");
        // An empty array stands for no file at all: firstRecord() then skips the write.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("only unreadable lines") << QByteArray("garbage\n{\"t\":1}\n");
    }
    void firstRecord() {
        QFETCH(QByteArray, file);
        if (!file.isEmpty()) writeHistory(file);
        // disk and diskNow differ on purpose, so the stored figure shows which of the two was
        // taken.
        kv::Snapshot s;
        s.swapUsed = 3 * GB;
        s.disk = 20 * GB;
        s.diskNow = 25 * GB;
        s.kernel = 2;
        kv::History::sampleIfDue(s);
        const auto records = kv::History::load();
        // Lines that cannot be read do not count as earlier records. The file with garbage
        // therefore gets the same first-record note as a missing one.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, QStringLiteral("sample"));
        QCOMPARE(records[0].note, QStringLiteral("첫 기록"));
        QCOMPARE(records[0].t, now);
        QCOMPARE(records[0].bootTime, bootAt);
        QCOMPARE(records[0].diskFree, 20 * GB); // the important-use figure, not diskNow
        QCOMPARE(records[0].kernel, qint64(2));
        QVERIFY(!records[0].preSwapUsed);
    }

    void sampleInterval_data() {
        QTest::addColumn<double>("gap");
        QTest::addColumn<int>("records");
        // The interval must be exceeded, not just reached: at exactly 600 s nothing is written, at
        // 601 s the second record appears.
        QTest::newRow("599 s") << 599.0 << 1;
        QTest::newRow("600 s") << 600.0 << 1;
        QTest::newRow("601 s") << 601.0 << 2;
        QTest::newRow("a day") << 86400.0 << 2;
    }
    void sampleInterval() {
        QFETCH(double, gap);
        QFETCH(int, records);
        // The first call of a run writes at once and so sets the time from which the gap is
        // counted.
        kv::History::sampleIfDue(kv::Snapshot());
        now += gap;
        kv::History::sampleIfDue(kv::Snapshot());
        const auto loaded = kv::History::load();
        QCOMPARE(loaded.size(), records);
        if (records == 2) {
            QCOMPARE(loaded[1].kind, QStringLiteral("sample"));
            QCOMPARE(loaded[1].note, QString());
            QCOMPARE(loaded[1].t, now);
        }
    }

    // A new run writes its first record at once, however recent the file's last one is.
    void firstCallOfARunAlwaysWrites() {
        kv::History::sampleIfDue(kv::Snapshot());
        // Stands for a restart of the program. Within one run the 10 s that follow would be far
        // too short for another sample.
        kv::History::resetForTest();
        now += 10;
        kv::History::sampleIfDue(kv::Snapshot());
        QCOMPARE(kv::History::load().size(), 2);
    }

    // Boot times up to 5 s apart count as the same boot, in either direction, and 6 s counts as a
    // reboot. The tolerance is needed because the reported boot time can shift a little while the
    // system keeps running.
    void bootDetection_data() {
        QTest::addColumn<double>("lastBoot");
        QTest::addColumn<double>("currentBoot");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("note");
        QTest::newRow("3 s off") << bootAt - 3 << bootAt << "sample"
                                 << "";
        QTest::newRow("5 s off") << bootAt + 5 << bootAt << "sample"
                                 << "";
        QTest::newRow("6 s off") << bootAt - 6 << bootAt << "boot"
                                 << "재부팅 직후 첫 값";
        QTest::newRow("6 s the other way") << bootAt + 6 << bootAt << "boot"
                                           << "재부팅 직후 첫 값";
        QTest::newRow("a day later") << bootAt << bootAt + 86400 << "boot"
                                     << "재부팅 직후 첫 값";
        // 0 means the boot time could not be read: no evidence of a reboot either way.
        QTest::newRow("current boot time unknown") << bootAt << 0.0 << "sample"
                                                   << "";
        QTest::newRow("last boot time unknown") << 0.0 << bootAt << "sample"
                                                << "";
    }
    void bootDetection() {
        QFETCH(double, lastBoot);
        QFETCH(double, currentBoot);
        QFETCH(QString, kind);
        QFETCH(QString, note);
        // The stored record is two hours old and carries the boot time of the row. sampleIfDue()
        // compares that with the stat file to choose between "sample" and "boot".
        writeHistory(lines({record(QStringLiteral("sample"), now - 7200, QString(), lastBoot)}));
        // A row with 0 removes the stat file, so the boot time cannot be read. The new record then
        // has to store 0 as well, which the bootTime check below covers.
        if (currentBoot > 0)
            setBootTime(currentBoot);
        else
            QFile::remove(proc->path() + "/stat");
        kv::History::sampleIfDue(kv::Snapshot());
        const auto loaded = kv::History::load();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[1].kind, kind);
        QCOMPARE(loaded[1].note, note);
        QCOMPARE(loaded[1].bootTime, currentBoot);
        // Index 1 is the line just added. A boot record holds no earlier values of its own; the
        // summary takes them from the record before it.
        QVERIFY(!readAll(kv::History::path()).split('\n')[1].contains("\"pre"));
    }

    void prune_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QList<qsizetype>>("specials");
        QTest::addColumn<QList<qsizetype>>("keptOld"); // kept positions before count − maximum
        QTest::newRow("no more than the maximum")
            << 1500 << 1500 << QList<qsizetype>{0, 7} << QList<qsizetype>{};
        // 2000 − 1500 = 500, so positions 500 to 1999 stay for being newest. Of the older ones the
        // boot at 100 stays, and so does 99, as the state just before it.
        QTest::newRow("boot at 100") << 2000 << 1500 << QList<qsizetype>{100} << QList<qsizetype>{99, 100};
        QTest::newRow("first record special, no record before it")
            << 2000 << 1500 << QList<qsizetype>{0} << QList<qsizetype>{0};
        // Position 10 is both a special record and the one before 11, and must still be kept only
        // once.
        QTest::newRow("adjacent specials")
            << 2000 << 1500 << QList<qsizetype>{10, 11, 300} << QList<qsizetype>{9, 10, 11, 299, 300};
        // Position 500 is the first of the newest 1500 and stays anyway, but its predecessor 499
        // falls outside and has to be added.
        QTest::newRow("special right at the edge keeps the one before")
            << 2000 << 1500 << QList<qsizetype>{500} << QList<qsizetype>{499};
    }
    void prune() {
        QFETCH(int, count);
        QFETCH(int, maximum);
        QFETCH(QList<qsizetype>, specials);
        QFETCH(QList<qsizetype>, keptOld);
        QHash<qsizetype, QString> kinds;
        // Even positions become "boot" and odd ones "clean", so both kinds are covered without
        // another column.
        for (qsizetype i : specials)
            kinds.insert(i, i % 2 ? QStringLiteral("clean") : QStringLiteral("boot"));
        const auto all = history(count, kinds);
        QStringList expected;
        if (count <= maximum) {
            expected = notes(all);
        } else {
            for (qsizetype i : keptOld)
                expected << QString::number(i);
            for (qsizetype i = count - maximum; i < count; ++i)
                expected << QString::number(i);
        }
        QCOMPARE(notes(kv::pruneHistory(all, maximum)), expected);
    }

    // A due sample on a file of more than 3000 records trims it, keeping every older boot and
    // clean record with the one before each.
    void trimOnSample_data() {
        // The limit looks at the records already in the file, not counting the new one. With 3000
        // the file grows to 3001 and stays so; with 3001 the sample triggers the trim.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("trimmed");
        QTest::newRow("3000 records only grow") << 3000 << false;
        QTest::newRow("3001 records are trimmed") << 3001 << true;
    }
    void trimOnSample() {
        QFETCH(int, count);
        QFETCH(bool, trimmed);
        // Position 2999 lies among the newest records and is kept in any case. The others are
        // older than the cut and stay only because of their kind.
        const QHash<qsizetype, QString> specials{{0, "boot"},   {40, "clean"},   {41, "clean"},
                                                 {900, "boot"}, {1499, "clean"}, {2999, "clean"}};
        auto all = history(count, specials);
        writeHistory(lines(all));
        kv::History::sampleIfDue(kv::Snapshot());
        const auto loaded = kv::History::load();
        QCOMPARE(loaded.last().kind, QStringLiteral("sample"));
        QCOMPARE(loaded.last().note, QString());
        all.append(loaded.last());
        if (!trimmed) {
            QCOMPARE(loaded.size(), count + 1);
            return;
        }
        // The file must match what pruneHistory() gives for the old records plus the new sample,
        // so the sample counts as one of the newest 1500.
        QCOMPARE(notes(loaded), notes(kv::pruneHistory(all, 1500)));
        const QStringList kept = notes(loaded);
        for (const char* n : {"0", "39", "40", "41", "899", "900", "1498", "1499"})
            QVERIFY2(kept.contains(QLatin1String(n)), n);
        QVERIFY(!kept.contains(QStringLiteral("1")));
        // With 3001 records and the new one the cut is at 3002 − 1500 = 1502. Before it stay 0, 39
        // to 41, 899, 900, 1498 and 1499, which are eight records, so index 8 holds "1502" and the
        // total is 1508.
        QCOMPARE(kept[8], QString::number(count + 1 - 1500)); // then the newest 1500
        QCOMPARE(loaded.size(), 8 + 1500);
        QCOMPARE(readAll(kv::History::path()).count('\n'), loaded.size());
        // nothing but the file and its lock is left in the folder (no temporary file)
        QDir dir(kv::supportDir);
        for (const QString& name : dir.entryList(QDir::Files))
            QVERIFY2(name == "history.jsonl" || name == "history.jsonl.lock", qPrintable(name));
    }

    // Boot and clean records are never trimmed: only a plain sample triggers the rewrite.
    void bootRecordDoesNotTrim() {
        writeHistory(lines(history(3001)));
        // A boot time one day later turns the due record into a "boot" one. The file is already
        // over the limit, so a plain sample would have trimmed it here.
        setBootTime(bootAt + 86400);
        kv::History::sampleIfDue(kv::Snapshot());
        QCOMPARE(kv::History::load().size(), 3002);
        QVERIFY(kv::History::append(record(QStringLiteral("clean"), now, QStringLiteral("c"))));
        QCOMPARE(kv::History::load().size(), 3003);
    }

    void summaryLines_data() {
        QTest::addColumn<QList<kv::HistoryRecord>>("records");
        QTest::addColumn<QStringList>("expected");
        // The summary has two lines in a fixed order, reboot first and cleanup second. Each has
        // its own text for when there is nothing to show, and the rows for one of them expect that
        // text for the other.
        const QString noBoot =
            QStringLiteral("재부팅 기록 없음 — 다음 재부팅 때 직전·직후 값을 자동으로 남깁니다");
        const QString noClean = QStringLiteral("앱 비우기 기록 없음 — 비우면 하기 전·한 뒤 값을 남깁니다");
        // 2024-03-05 09:07 local time
        const double t = double(QDateTime(QDate(2024, 3, 5), QTime(9, 7)).toSecsSinceEpoch());

        QTest::newRow("empty") << QList<kv::HistoryRecord>{} << QStringList{noBoot, noClean};
        QTest::newRow("boot is the first record")
            << QList<kv::HistoryRecord>{record("boot", t), record("sample", t + 600)}
            << QStringList{"지난 재부팅: 직전 기록이 없어 비교할 수 없음", noClean};

        // The figures show the units at work: 6 GB becomes 6.0GB, zero becomes 0KB, and 512 ×
        // 1048576 bytes become 512MB rather than 0.5GB. The pressure levels 4 and 1 appear as the
        // words for red and green.
        kv::HistoryRecord before = record("sample", t - 600);
        before.swapUsed = 6 * GB;
        before.compressed = 3 * GB;
        before.diskFree = 30 * GB;
        before.kernel = 4;
        kv::HistoryRecord boot = record("boot", t);
        boot.swapUsed = 0;
        boot.compressed = 512 * 1048576.0;
        boot.diskFree = 31.5 * GB;
        boot.kernel = 1;
        // An older boot record comes first in the list. The text must use the newest boot and
        // compare it with the sample directly before it, not with that older boot.
        QTest::newRow("newest boot compared with the record before it")
            << QList<kv::HistoryRecord>{record("boot", t - 9e5), before, boot}
            << QStringList{
                   "지난 재부팅(3월 5일 09:07): 스왑 6.0GB → 0KB, 압축 메모리 3.0GB → 512MB, 디스크 여유 "
                   "30.0GB → 31.5GB, 압박 빨강 → 초록",
                   noClean};

        kv::HistoryRecord clean = record("clean", t, "iOS 시뮬레이터 끄기·정리");
        // A gain of 0.04 GB counts as no change, so the remark about the trash is added. In the
        // row with a loss of 0.06 GB the remark is missing and 39.94 is shown as 39.9.
        clean.diskFree = 40 * GB + 0.04 * GB; // pre 40 GB
        clean.kernel = 2;
        QTest::newRow("clean, disk barely changed")
            << QList<kv::HistoryRecord>{clean}
            << QStringList{noBoot,
                           "앱 비우기(3월 5일 09:07, iOS 시뮬레이터 끄기·정리): 스왑 3.0GB → 2.0GB, 압축 "
                           "메모리 2.0GB → 1.0GB, 디스크 여유 40.0GB → 40.0GB (휴지통으로 옮긴 것은 "
                           "비워야 여유가 늘어남)"};
        kv::HistoryRecord freed = clean;
        freed.diskFree = 40 * GB - 0.06 * GB;
        QTest::newRow("clean, disk changed by 0.06 GB")
            << QList<kv::HistoryRecord>{freed}
            << QStringList{noBoot,
                           "앱 비우기(3월 5일 09:07, iOS 시뮬레이터 끄기·정리): 스왑 3.0GB → 2.0GB, 압축 "
                           "메모리 2.0GB → 1.0GB, 디스크 여유 40.0GB → 39.9GB"};
        kv::HistoryRecord incomplete = record("clean", t + 60, "x");
        // One missing earlier value makes the newest cleanup unusable for a comparison. The
        // summary then says there is none and does not fall back to the complete older record in
        // the same list.
        incomplete.preCompressed.reset();
        QTest::newRow("newest clean lacks pre values")
            << QList<kv::HistoryRecord>{freed, incomplete} << QStringList{noBoot, noClean};
    }
    void summaryLines() {
        QFETCH(QList<kv::HistoryRecord>, records);
        QFETCH(QStringList, expected);
        QCOMPARE(kv::historySummaryLines(records), expected);
    }

    void timeText_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("no provider is Korean") << QString() << "3월 5일 09:07";
        QTest::newRow("ko") << "ko"
                            << "3월 5일 09:07";
        QTest::newRow("en") << "en"
                            << "Mar 5, 09:07";
        QTest::newRow("ja") << "ja"
                            << "3月5日 09:07";
        QTest::newRow("unknown code falls back to English") << "xx"
                                                            << "Mar 5, 09:07";
    }
    void timeText() {
        QFETCH(QString, language);
        QFETCH(QString, text);
        // For the row without a language no provider is set, so the default itself is tested.
        if (!language.isEmpty()) kv::setCurrentLanguageProvider([language] { return language; });
        // Built from local time, so the expected text holds in any time zone. The 42 seconds are
        // dropped, not rounded up to 09:08.
        const double t = double(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)).toSecsSinceEpoch());
        QCOMPARE(kv::historyTimeText(t), text);
    }

    // Plan words decide when a record has them. Records without plans are judged by the wording of
    // their note, which is why rows in several older wordings and two languages are here.
    void memoryCleanup_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<bool>("memory");
        QTest::newRow("plan words: procs") << "clean"
                                           << "Beenden" << QStringList{"procs"} << true;
        // The note speaks of simulators, which alone would count as a memory cleanup, but the plan
        // words name only storage and trash. The words win, so the answer is no.
        QTest::newRow("plan words: storage and trash")
            << "clean"
            << "시뮬레이터" << QStringList{"storage", "trash"} << false;
        QTest::newRow("old Korean note")
            << "clean"
            << "iOS 시뮬레이터 끄기·정리 + 휴지통 비우기" << QStringList{} << true;
        QTest::newRow("old Korean idle tools")
            << "clean"
            << "2시간 넘게 작동하지 않는 빌드·시험 도구 끝내기" << QStringList{} << true;
        QTest::newRow("older wording") << "clean"
                                       << "놀고 있는 도구" << QStringList{} << true;
        QTest::newRow("old English note") << "clean"
                                          << "Stop Android emulators and Gradle" << QStringList{} << true;
        QTest::newRow("old English command line")
            << "clean"
            << "End build and test tools idle for over 2 hours (명령줄)" << QStringList{} << true;
        QTest::newRow("command line kind") << "clean"
                                           << "devs (명령줄)" << QStringList{} << true;
        QTest::newRow("storage by command line") << "clean"
                                                 << "storage (명령줄)" << QStringList{} << false;
        QTest::newRow("old English storage")
            << "clean"
            << "Storage — default items to the Trash" << QStringList{} << false;
        // The kind is checked first: a sample is no cleanup even with a matching note and plan
        // word.
        QTest::newRow("not a clean record") << "sample"
                                            << "시뮬레이터" << QStringList{"sims"} << false;
    }
    void memoryCleanup() {
        QFETCH(QString, kind);
        QFETCH(QString, note);
        QFETCH(QStringList, plans);
        QFETCH(bool, memory);
        kv::HistoryRecord r = record(kind, 1, note);
        r.plans = plans;
        QCOMPARE(kv::isMemoryCleanup(r), memory);
        // and the same after a round trip through the file
        writeHistory(lines({r}));
        // value(0) gives a default record if nothing loaded, so a lost line leads to a failed
        // comparison rather than an access out of range.
        QCOMPARE(kv::isMemoryCleanup(kv::History::load().value(0)), memory);
    }

    void makeRecord() {
        kv::Snapshot before;
        before.swapUsed = 5 * GB;
        before.compressed = 2 * GB;
        before.disk = 10 * GB;
        before.kernel = 4;
        kv::Snapshot after;
        after.swapUsed = 4 * GB;
        after.swapTotal = 8 * GB;
        after.compressed = GB;
        after.disk = 12 * GB;
        after.diskNow = 13 * GB;
        after.kernel = 1;
        // The third snapshot argument supplies the "pre" fields and is passed by pointer. The call
        // further down leaves it out, and then all four stay empty.
        const auto r =
            kv::HistoryRecord::make(after, "clean", "sims (명령줄)", &before, {kv::cleanupPlanSims});
        QCOMPARE(r.t, now);
        QCOMPARE(r.bootTime, bootAt);
        // disk is 12 GB and diskNow 13 GB: the record takes disk, as samples do.
        QCOMPARE(r.diskFree, 12 * GB);
        QCOMPARE(r.swapTotal, 8 * GB);
        QCOMPARE(r.preSwapUsed, std::optional<double>(5 * GB));
        QCOMPARE(r.preCompressed, std::optional<double>(2 * GB));
        QCOMPARE(r.preDiskFree, std::optional<double>(10 * GB));
        QCOMPARE(r.preKernel, std::optional<qint64>(4));
        QCOMPARE(r.plans, QStringList{kv::cleanupPlanSims});
        const auto plain = kv::HistoryRecord::make(after, "sample", "");
        QVERIFY(!plain.preSwapUsed && !plain.preCompressed && !plain.preDiskFree && !plain.preKernel);
    }

    // A hostile history or lock file neither hangs nor floods: reading gives at once what it can,
    // writing gives up within a bound and says so, and what the link leads to is not touched.
    void hostileFiles_data() {
        QTest::addColumn<QString>("which"); // the history file or its lock file
        QTest::addColumn<QString>("kind");
        for (const char* which : {"history", "lock"})
            for (const char* kind :
                 {"fifo", "link to /dev/zero", "link to a regular file", "folder", "unreadable", "held"}) {
                // Writers lock the separate lock file, so holding the history file itself would
                // say nothing. That leaves 11 rows.
                if (QByteArray(which) == "history" && QByteArray(kind) == "held") continue;
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(which, kind))) << which << kind;
            }
    }
    void hostileFiles() {
        QFETCH(QString, which);
        QFETCH(QString, kind);
        // Two good records are written first. In the lock rows they stay and must remain readable;
        // in the history rows the file is removed below and something else takes its place.
        writeHistory(lines(history(2)));
        const QString path = which == "history" ? kv::History::path() : kv::History::path() + ".lock";
        // Records where a link leads: neither read nor written to.
        const QByteArray linked = which == "history" ? lines(history(3)) : QByteArray();
        QFile::remove(path);
        std::unique_ptr<kt::LockHolder> holder;
        if (kind == "unreadable") {
            // Writable but not readable: nothing is written into a file we cannot read back.
            QVERIFY(kt::writeFile(path, ""));
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else if (kind == "held") {
            holder = std::make_unique<kt::LockHolder>(path);
            QVERIFY(holder->holding());
        } else {
            QVERIFY(kt::makeHostileEntry(path, kind, linked));
        }
        const bool lockOnly = which == "lock";
        // lstat() looks at the entry itself without following a link, so a link that was replaced
        // by a plain file would be noticed.
        struct stat before {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);

        HostileOutcome outcome;
        if (kind == "unreadable" && ::geteuid() == 0) {
            // Root reads every file: an ordinary user meets the unreadable file.
            QVERIFY(kt::chownTree(home->path(), kt::nobodyId, kt::nobodyId));
            QProcess child;
            // Error output goes straight to the console, so standard output holds nothing but the
            // line of results parsed below.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment env;
            env.insert(childHomeVar, home->path());
            env.insert("TMPDIR", home->path()); // its own temporary folders where nobody may write
            kt::startHelper(child, "readAndWriteHostile", env, true);
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitCode(), 0);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            QCOMPARE(fields.size(), 5);
            // The five fields come in the order in which readAndWriteHostile() prints them, which
            // is also the order of the struct's members. A change to one of the three has to be
            // made in all.
            outcome = {fields[0].toInt(), fields[1].toLongLong(), fields[2] == "1", fields[3].toLongLong(),
                       fields[4].toInt()};
        } else {
            outcome = hostileOutcome();
        }
        QVERIFY2(outcome.loadMs < 500, qPrintable(QString::number(outcome.loadMs)));
        // Reading does not depend on the lock, so a bad lock file leaves both records loadable. A
        // bad history file gives an empty list rather than an error.
        QCOMPARE(outcome.loaded, lockOnly ? 2 : 0);
        QVERIFY(!outcome.appended);
        QVERIFY2(outcome.writeMs < 6000, qPrintable(QString::number(outcome.writeMs)));
        // What was put in the file's place is left as it was.
        struct stat after {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
        // The same inode and mode show that the entry was neither replaced nor given other
        // permissions.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (lockOnly) QCOMPARE(outcome.reloaded, 2); // nothing was written without the lock
        if (kind == "link to a regular file") QCOMPARE(readAll(path + ".linked"), linked);

        if (kind == "held") {
            // With the lock let go the same kind of append succeeds at once, so the failure before
            // came from the lock and left nothing behind that blocks later writes.
            holder->release();
            QVERIFY(kv::History::append(record("clean", now, "after")));
            QCOMPARE(kv::History::load().last().note, QStringLiteral("after"));
        }
    }

    // A history grown huge (here 1 GB of NUL bytes from a crash, sparse) costs a bounded read
    // from its end: the newest records are the ones loaded.
    void hugeFileIsReadFromItsEnd() {
        QVERIFY(QDir().mkpath(kv::supportDir));
        QFile file(kv::History::path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file by resize() leaves a hole that reads as NUL bytes, so the gigabyte
        // takes hardly any disk space or time to make.
        QVERIFY(file.resize(qint64(1) << 30));
        QVERIFY(file.seek(file.size()));
        // The leading line feed ends the run of NUL bytes. Without it the first record would be
        // part of that line and be lost.
        QVERIFY(file.write("\n" + lines(history(2))) > 0);
        file.close();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(notes(kv::History::load()), QStringList({"0", "1"}));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // The next sample trims it to what was read.
        kv::History::sampleIfDue(kv::Snapshot());
        // Two records are far below the limit of 3000, so here it is the size of the file that
        // leads to the rewrite. The third note is empty because the new sample follows readable
        // records.
        QVERIFY(QFileInfo(kv::History::path()).size() < 4096);
        QCOMPARE(notes(kv::History::load()), QStringList({"0", "1", ""}));
    }

    // The trim keeps every kept line as it was written: keys of other versions, number forms and
    // a lone surrogate escape included.
    void trimKeepsLinesAsWritten_data() {
        QTest::addColumn<QByteArray>("line");
        const QByteArray rest = json("'kind':'clean','swapUsed':1,'swapTotal':2,'compressed':3,'diskFree':4,"
                                     "'kernel':2,'bootTime':1700000000");
        QTest::newRow("keys of another version")
            << "{\"t\":1900000000," + rest + json(",'note':'n','future':{'a':[1,'b',null]},'x':true}");
        QTest::newRow("lone surrogate escape") << "{\"t\":1900000000," + rest + json(",'note':'cut \\udc00'}");
        QTest::newRow("number forms and key order")
            << json("{'note':'n','t':1.9e9,'kind':'boot','swapUsed':1.0,'swapTotal':2E0,'compressed':3,"
                    "'diskFree':4,'kernel':2,'bootTime':1700000000}");
    }
    void trimKeepsLinesAsWritten() {
        QFETCH(QByteArray, line);
        // The trim keeps lines that load, so a line the decoder rejects would vanish for another
        // reason and the comparison would prove nothing.
        QVERIFY(kv::HistoryRecord::fromJsonLine(line).has_value());
        QByteArray file = lines(history(3001));
        // Looks for the first line feed within the last 2000 bytes and inserts behind it, so
        // between two whole lines. There the line is among the newest 1500 and is kept whatever
        // its kind.
        file.insert(file.indexOf('\n', file.size() - 2000) + 1, line + '\n'); // among the newest
        writeHistory(file);
        kv::History::sampleIfDue(kv::Snapshot());
        const QByteArray text = readAll(kv::History::path());
        QVERIFY(text.count('\n') < 1600); // trimmed
        // The line feeds on both sides make this a match of the whole line, byte for byte.
        // Decoding and writing it again would drop the unknown keys, turn 2E0 into another form
        // and replace the lone surrogate.
        QVERIFY2(text.contains('\n' + line + '\n'), text.right(3000).constData());
    }

    // The command-line cleanup appends while the app trims: every appended record survives. Two
    // helper processes (appendUntilStopped) and a thread of this one append
    // "clean" records until told to stop, while this process trims the file.
    void concurrentAppendAndTrim() {
        const QString stop = home->file("stop");
        for (int round = 0; round < 2; ++round) {
            // The stop file of the round before must be gone before the helpers start, or they
            // would end without appending.
            QFile::remove(stop);
            // 3000 records are just at the limit. The first appends of the helpers push the file
            // over it, so the sample below finds it due for a trim.
            writeHistory(lines(history(3000)));
            kv::History::resetForTest();

            QList<QProcess*> children;
            for (int id = 0; id < 2; ++id) {
                auto* child = new QProcess(this);
                QProcessEnvironment env;
                env.insert(childHomeVar, home->path());
                env.insert("KELVRIN_HISTORY_CHILD_ID", QString::number(id));
                env.insert("KELVRIN_HISTORY_CHILD_STOP", stop);
                child->setProcessChannelMode(QProcess::SeparateChannels);
                kt::startHelper(*child, "appendUntilStopped", env);
                children << child;
            }
            for (QProcess* child : children)
                QVERIFY(child->waitForStarted(10000));

            // Wait until both helpers are appending.
            QElapsedTimer waited;
            waited.start();
            // Looks for the first note of each helper in the raw text. The quotes belong to the
            // pattern, so "child0-0" is matched as a whole note. Trimming earlier could finish
            // before the helpers write, and the two would never overlap.
            for (;;) {
                const QByteArray text = readAll(kv::History::path());
                if (text.contains("\"child0-0\"") && text.contains("\"child1-0\"")) break;
                QVERIFY2(waited.elapsed() < 30000, "helpers did not start appending");
                QThread::msleep(2);
            }

            std::atomic<bool> stopThread{false};
            QFuture<int> mine = QtConcurrent::run([&stopThread] {
                int n = 0;
                while (!stopThread.load() && n < 100000) {
                    kv::HistoryRecord r = record("clean", 1, QStringLiteral("parent-%1").arg(n));
                    // The number goes up only after a successful append, so a refused one is tried
                    // again under the same note. At the end the notes 0 to n − 1 are the ones
                    // reported as written.
                    if (kv::History::append(r)) ++n;
                }
                return n;
            });

            kv::History::sampleIfDue(kv::Snapshot()); // the file holds more than 3000: trimmed now
            QThread::msleep(20);
            QVERIFY(kt::writeFile(stop, "stop"));
            stopThread = true;
            // Blocks until the thread has finished. The thread uses stopThread by reference, so
            // the round must not end before that.
            const int parentCount = mine.result();

            // Maps each note reported as written to the number of times it is found in the file,
            // starting from zero.
            QHash<QString, int> expected;
            for (int i = 0; i < parentCount; ++i)
                expected.insert(QStringLiteral("parent-%1").arg(i), 0);
            for (int id = 0; id < 2; ++id) {
                QProcess* child = children[id];
                QVERIFY(child->waitForFinished(30000));
                const QString out = QString::fromUtf8(child->readAllStandardOutput());
                QCOMPARE(child->exitCode(), 0);
                // The word and its space are 9 characters long, so the number starts at at + 9 and
                // runs to the end of that line.
                const qsizetype at = out.indexOf("appended ");
                QVERIFY2(at >= 0, qPrintable(out));
                const int count = out.mid(at + 9).section('\n', 0, 0).trimmed().toInt();
                QVERIFY(count > 0);
                for (int i = 0; i < count; ++i)
                    expected.insert(QStringLiteral("child%1-%2").arg(id).arg(i), 0);
                delete child;
            }

            const QByteArray text = readAll(kv::History::path());
            const auto loaded = kv::History::load();
            QCOMPARE(text.count('\n'), loaded.size());       // every line is a whole record
            QVERIFY(loaded.size() < 3000 + expected.size()); // the trim did happen
            // The appended records are "clean" ones, which the trim keeps however old they are. A
            // count of 0 therefore means a record lost between the trim's read and its rewrite,
            // and 2 means one written twice.
            for (const kv::HistoryRecord& r : loaded)
                if (expected.contains(r.note)) ++expected[r.note];
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                QVERIFY2(it.value() == 1,
                         qPrintable(QStringLiteral("%1 found %2 times").arg(it.key()).arg(it.value())));
        }
    }
};

// Helper process of concurrentAppendAndTrim: appends "clean" records until told to stop.
int appendUntilStopped() {
    // Comes before the first use of the history, so that its path lies in the parent's temporary
    // home and not in that of the user running the program.
    kv::initProcessValues(QString::fromLocal8Bit(qgetenv(childHomeVar)), false);
    const QString id = QString::fromLocal8Bit(qgetenv("KELVRIN_HISTORY_CHILD_ID"));
    const QString stop = QString::fromLocal8Bit(qgetenv("KELVRIN_HISTORY_CHILD_STOP"));
    int n = 0;
    QElapsedTimer limit;
    limit.start();
    // The 60 s limit ends the helper even if the parent dies and never writes the stop file.
    while (!QFile::exists(stop) && limit.elapsed() < 60000) {
        if (kv::History::append(record("clean", 1, QStringLiteral("child%1-%2").arg(id).arg(n)))) ++n;
    }
    // Printed after the loop, so the number is final; the parent reads it once the process has
    // ended.
    std::printf("appended %d\n", n);
    std::fflush(stdout);
    return 0;
}

// Helper process of hostileFiles: the reads and writes of that test, done by an ordinary user.
int readAndWriteHostile() {
    kv::initProcessValues(QString::fromLocal8Bit(qgetenv(childHomeVar)), false);
    const HostileOutcome outcome = hostileOutcome();
    // One line with five values separated by single spaces, since the parent splits it at spaces.
    // The casts make the 64-bit times match %lld on platforms where qint64 is another type.
    std::printf("%d %lld %d %lld %d\n", outcome.loaded, static_cast<long long>(outcome.loadMs),
                outcome.appended ? 1 : 0, static_cast<long long>(outcome.writeMs), outcome.reloaded);
    std::fflush(stdout);
    return 0;
}

// The names given to the helper entries below are the ones the cases pass to startHelper(), so
// both have to change together. The moc file is included at the end because the class with
// Q_OBJECT is defined in this source file and not in a header.
KELVRIN_TEST(HistoryTest)
KELVRIN_TEST_HELPER(appendUntilStopped, appendUntilStopped)
KELVRIN_TEST_HELPER(readAndWriteHostile, readAndWriteHostile)
#include "tst_history.moc"
