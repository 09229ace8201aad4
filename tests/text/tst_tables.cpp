// The eleven translation tables held against every English text the sources can show.
//
// To list what a table still lacks, run scripts/translations-missing: it writes
// build/translations-missing/<code>.txt (the English texts without a row, one per line, escaped
// as the table format needs) and <code>.stale.txt (rows the code no longer shows).
#include "core/text/text.h"
#include "core/text/translationtable.h"
#include "sourcetexts.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtTest>
#include <algorithm>

namespace {

// The root comes from a compile definition, and both the sources and the .tsv files are read below
// it from disk. An edited table is therefore tested as it stands in the source tree, not as it was
// last built into a program.
const QString sourceRoot = QStringLiteral(KELVRIN_SOURCE_DIR);

QString tablePath(const QString& code) {
    return sourceRoot + QStringLiteral("/main/core/text/translations/") + code + QStringLiteral(".tsv");
}

// The first lines of a long list, so a failure message stays readable.
QString listed(const QStringList& items, const QString& hint) {
    // mid() copes with a list shorter than 25, so the tail line appears just for longer ones: 30
    // items give 25 lines and "… and 5 more".
    QStringList shown = items.mid(0, 25);
    if (items.size() > shown.size()) shown.append(QStringLiteral("… and %1 more").arg(items.size() - 25));
    // The items are joined on after both arg() calls, so a "%1" inside a listed text is left as it
    // is. The count in brackets is that of the full list, not of the lines shown.
    return QStringLiteral("%1 (%2):\n  ").arg(hint).arg(items.size()) + shown.join(QStringLiteral("\n  "));
}

// A table as the loader sees it, plus the repeats the loader hides: its rows are keyed by the
// English text, so a second row for the same text leaves no trace there.
struct Table {
    kv::TranslationTable parsed;
    QStringList repeated; // English texts that have more than one row
};

// A file that can't be opened gives an empty Table and no error here. tableIsWellFormed therefore
// checks that the file exists, and everyTextHasARow would list all texts as missing.
Table loadTable(const QString& code) {
    Table table;
    QFile file(tablePath(code));
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QByteArray data = file.readAll();
    table.parsed = kv::parseTranslationTable(data);
    // The loader lets a later row win; in a shipped table two rows for one text are a slip.
    QSet<QString> seen;
    // Each line is parsed as a small table of its own, so its key is unescaped just as in the full
    // parse and two spellings of one text count as a repeat. Lines that yield no row add nothing.
    // A text with three rows is listed twice, once for each row after the first.
    for (const QByteArray& line : data.split('\n')) {
        const auto one = kv::parseTranslationTable(line);
        for (auto it = one.rows.cbegin(); it != one.rows.cend(); ++it) {
            if (seen.contains(it.key())) table.repeated.append(it.key());
            seen.insert(it.key());
        }
    }
    return table;
}

} // namespace

// initTestCase fills the two members once and the tests after it compare them. missingIn and
// staleIn are the two directions of that comparison, used both by the checks and by
// writeMissingRows, so the written lists match what the checks report.
class TranslationTablesTest : public QObject {
    Q_OBJECT

    kt::SourceTexts gathered_;
    // Keyed by language code. The tests look up with operator[], which would quietly insert an
    // empty table for an unknown code; this holds because the codes come from kv::tableLanguages()
    // both when filling and when testing.
    QMap<QString, Table> tables_;

    QStringList missingIn(const Table& table) const {
        QStringList missing;
        for (auto it = gathered_.texts.cbegin(); it != gathered_.texts.cend(); ++it)
            if (!table.parsed.rows.contains(it.key())) missing.append(it.key());
        // In the order of the sources, so texts of one page or plan stay together for the translator.
        const auto place = [this](const QString& text) {
            const QString where = gathered_.texts.value(text);
            const qsizetype colon = where.lastIndexOf(u':');
            return std::pair(where.left(colon), colon < 0 ? 0 : where.mid(colon + 1).toInt());
        };
        // Texts with the same place, such as the keyed ones, stay in the alphabetical order in
        // which the QMap gave them, because the sort is stable.
        std::stable_sort(missing.begin(), missing.end(),
                         [&](const QString& a, const QString& b) { return place(a) < place(b); });
        return missing;
    }

    // The reverse of missingIn: rows whose English text is not among the gathered ones. The match
    // is exact, so changing one letter of a text in the code makes its old row stale and the new
    // text missing.
    QStringList staleIn(const Table& table) const {
        QStringList stale;
        for (auto it = table.parsed.rows.cbegin(); it != table.parsed.rows.cend(); ++it)
            if (!gathered_.texts.contains(it.key())) stale.append(it.key());
        stale.sort();
        return stale;
    }

    // Shared by the _data functions, giving one test row per language so a failure names the
    // table. It stands outside the private slots because QtTest would otherwise run it as a test.
    static void addLanguages() {
        QTest::addColumn<QString>("code");
        for (const QString& code : kv::tableLanguages())
            QTest::newRow(qPrintable(code)) << code;
    }

private slots:
    // QtTest runs this before the other tests, which all rely on it. Keyed texts are added after
    // the scan and only where the scan did not find them, so a place with a line number is not
    // overwritten by the bare file name.
    void initTestCase() {
        gathered_ = kt::gatherSourceTexts(sourceRoot + QStringLiteral("/main"), sourceRoot);
        for (const QString& text : kv::enTexts())
            if (!gathered_.texts.contains(text))
                gathered_.texts.insert(text, QStringLiteral("main/core/text/keyedtexts.cpp"));
        for (const QString& code : kv::tableLanguages())
            tables_.insert(code, loadTable(code));
        // Guards against a scan that finds nothing, for example with a wrong root. The set would
        // then hold the keyed texts alone, which can't be more than enTexts() has, and the later
        // checks would have almost nothing to compare.
        QVERIFY(gathered_.texts.size() > kv::enTexts().size());
    }

    // The scanner itself, on the ways the sources write texts.
    void gathersTexts_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("pieces");
        QTest::newRow("calls, markers and pairs") << "calls"
                                                  << QStringList{"Memory",
                                                                 "One and two",
                                                                 "Latin",
                                                                 "Utf8",
                                                                 "plain",
                                                                 "%@ suffixed",
                                                                 "Moved %@ (%@)",
                                                                 "Qualified",
                                                                 "Chrome",
                                                                 "English side",
                                                                 "Simulators",
                                                                 "Row title",
                                                                 "Row body, on two lines."}
                                                  << 0;
        QTest::newRow("escapes and raw strings")
            << "escapes" << QStringList{"Tab\there \"q\" \\ \u00e9\nend", "a \"quoted\" )\ntext"} << 0;
        QTest::newRow("not texts") << "ignored" << QStringList{} << 0;
        QTest::newRow("text in pieces") << "pieces" << QStringList{"Moved %@"} << 1;
    }

    void gathersTexts() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, texts);
        QFETCH(int, pieces);
        QFile file(QStringLiteral(KELVRIN_FIXTURES "/sourcetexts/") + fixture + QStringLiteral(".cpp.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        kt::SourceTexts found;
        kt::gatherTexts(QString::fromUtf8(file.readAll()), fixture, found);
        // Both lists are sorted before the comparison, so the order in the data rows is free. The
        // places recorded for the texts are not checked here.
        QStringList got = found.texts.keys();
        got.sort();
        texts.sort();
        QCOMPARE(got, texts);
        QCOMPARE(found.pieces.size(), pieces);
    }

    void placeholders_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("kinds") << "%@ %d %ld %lld %f %.1f %% done"
                               << QStringList{"%@", "%d", "%ld", "%lld", "%f", "%.1f", "%%"};
        // A percent sign followed by a space or by an unlisted letter is plain text, so a
        // translator may move or change it freely.
        QTest::newRow("plain percent") << "100% sure, 5 %x" << QStringList{};
        QTest::newRow("trailing") << "%@%" << QStringList{"%@"};
    }

    void placeholders() {
        QFETCH(QString, format);
        QFETCH(QStringList, expected);
        QCOMPARE(kt::placeholders(format), expected);
    }

    void escapes() {
        const QString text = QStringLiteral("#1\ttab\nline \\ end");
        // Each character that has a meaning in the format is in the sample: the leading "#", a
        // tab, a line break and a backslash. The result is a single line without a real tab.
        const QString escaped = kt::escapedForTable(text);
        QCOMPARE(escaped, QStringLiteral("\\#1\\ttab\\nline \\\\ end"));
        // The tab added here is a real one and separates the two fields. Reading the row back must
        // give the original text as key, which shows that the writer and the table parser agree on
        // the escapes.
        const auto row = kv::parseTranslationTable((escaped + QStringLiteral("\tx")).toUtf8());
        QCOMPARE(row.rows.value(text), QStringLiteral("x"));
    }

    // A text joined from a literal and something else never equals a row, so it stays English.
    void textsAreWholeLiterals() {
        QVERIFY2(gathered_.pieces.isEmpty(),
                 qPrintable(listed(gathered_.pieces, QStringLiteral("texts handed over in pieces"))));
    }

    void tableIsWellFormed_data() { addLanguages(); }
    void tableIsWellFormed() {
        QFETCH(QString, code);
        // This has to come first: loadTable gives an empty table for a missing file, and an empty
        // table would pass the checks below.
        QVERIFY2(QFile::exists(tablePath(code)), qPrintable(tablePath(code)));
        const Table& table = tables_[code];
        QStringList bad;
        for (int line : table.parsed.badLines)
            bad.append(QString::number(line));
        QVERIFY2(bad.isEmpty(), qPrintable(listed(bad, QStringLiteral("malformed lines"))));
        QVERIFY2(table.repeated.isEmpty(),
                 qPrintable(listed(table.repeated, QStringLiteral("texts with more than one row"))));
        QStringList blank;
        // Trimming also catches a translation made of spaces alone, which would show as an empty
        // label.
        for (auto it = table.parsed.rows.cbegin(); it != table.parsed.rows.cend(); ++it)
            if (it.value().trimmed().isEmpty()) blank.append(it.key());
        QVERIFY2(blank.isEmpty(), qPrintable(listed(blank, QStringLiteral("blank translations"))));
    }

    void everyTextHasARow_data() { addLanguages(); }
    void everyTextHasARow() {
        QFETCH(QString, code);
        QStringList missing = missingIn(tables_[code]);
        // The list is a copy, so its texts can be rewritten for display. The place is looked up in
        // the same expression because afterwards `text` holds the escaped form, which is no key of
        // the gathered texts.
        for (QString& text : missing)
            text = kt::escapedForTable(text) + QStringLiteral("   [") + gathered_.texts.value(text) + u']';
        QVERIFY2(
            missing.isEmpty(),
            qPrintable(listed(missing, QStringLiteral("texts without a row (scripts/translations-missing "
                                                      "lists them all)"))));
    }

    void placeholdersAsInEnglish_data() { addLanguages(); }
    void placeholdersAsInEnglish() {
        QFETCH(QString, code);
        QStringList wrong;
        const auto& rows = tables_[code].parsed.rows;
        // The lists are compared in order, since values are filled in from left to right: "%d of
        // %@" turned into "%@: %d" fails. "%%" counts as well, so a translation with a single "%"
        // fails. Two swapped "%@" look the same and are not noticed.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (kt::placeholders(it.key()) != kt::placeholders(it.value()))
                wrong.append(kt::escapedForTable(it.key()) + QStringLiteral("  →  ") +
                             kt::escapedForTable(it.value()));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(listed(wrong, QStringLiteral("placeholders differ from English"))));
    }

    // A note tells every translator the same thing, and is about a text the code shows.
    void notesAlikeInEveryTable_data() { addLanguages(); }
    void notesAlikeInEveryTable() {
        QFETCH(QString, code);
        const QString first = kv::tableLanguages().first();
        // The first language serves as the yardstick. For that language the comparison is with
        // itself, so only the stray check below tests anything there.
        QCOMPARE(tables_[code].parsed.notes, tables_[first].parsed.notes);
        QStringList stray;
        for (auto it = tables_[code].parsed.notes.cbegin(); it != tables_[code].parsed.notes.cend(); ++it)
            if (!gathered_.texts.contains(it.key()) || it.value().isEmpty()) stray.append(it.key());
        QVERIFY2(stray.isEmpty(),
                 qPrintable(listed(stray, QStringLiteral("notes on no shown text, or empty"))));
    }

    void noRowTheCodeNoLongerShows_data() { addLanguages(); }
    void noRowTheCodeNoLongerShows() {
        QFETCH(QString, code);
        QStringList stale = staleIn(tables_[code]);
        for (QString& text : stale)
            text = kt::escapedForTable(text);
        QVERIFY2(stale.isEmpty(), qPrintable(listed(stale, QStringLiteral("rows no code shows"))));
    }

    // Run by scripts/translations-missing only.
    void writeMissingRows() {
        // Without the variable the test is skipped, so an ordinary run writes no files.
        const QString folder = qEnvironmentVariable("KELVRIN_TRANSLATIONS_MISSING");
        if (folder.isEmpty()) QSKIP("KELVRIN_TRANSLATIONS_MISSING names no folder");
        QVERIFY(QDir().mkpath(folder));
        // QVERIFY2 returns from the lambda alone: a file that can't be opened marks the test as
        // failed, but the loop goes on with the next one. Truncate makes a complete table leave an
        // empty file instead of the list from an earlier run.
        const auto write = [&](const QString& name, const QStringList& texts) {
            QFile file(folder + u'/' + name);
            QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.fileName()));
            for (const QString& text : texts)
                file.write((kt::escapedForTable(text) + u'\n').toUtf8());
        };
        for (const QString& code : kv::tableLanguages()) {
            write(code + QStringLiteral(".txt"), missingIn(tables_[code]));
            write(code + QStringLiteral(".stale.txt"), staleIn(tables_[code]));
        }
        // Every text the code shows, with where it is first seen, for the translator's context.
        QStringList all;
        // These come in the alphabetical order of the map, unlike the missing lists, which follow
        // the sources. Escaping keeps the one real tab between text and place.
        for (auto it = gathered_.texts.cbegin(); it != gathered_.texts.cend(); ++it)
            all.append(kt::escapedForTable(it.key()) + u'\t' + it.value());
        QFile file(folder + QStringLiteral("/all-texts.tsv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((all.join(u'\n') + u'\n').toUtf8());
    }
};

KELVRIN_TEST(TranslationTablesTest)
#include "tst_tables.moc"
