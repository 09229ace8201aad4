// Translation table files (translations/<code>.tsv, UTF-8), one row per line:
//
//     English text<TAB>translation
//     English text<TAB>translation<TAB># note
//
// The note, a third field starting with "#", tells the translator what a text the English leaves
// open means where it is shown ("Empty": the Trash holds nothing, not the verb); it is kept apart
// and never shown. Inside each field "\t" stands for a tab, "\n" for a line break and "\\" for a
// backslash; a backslash before any other character stands for that character (so "\#" starts a
// text with "#"). Empty lines and lines starting with "#" are comments. A line with no unescaped
// tab or more than two, with an empty side, or with a third field that is no note, is skipped; a
// later row for the same English text replaces the earlier one (and its note). A trailing carriage
// return and a leading byte-order mark are ignored.
#include "core/text/translationtable.h"

#include <QFile>
#include <QtDebug>

namespace kv {
namespace {

// Splits one line at its unescaped tabs, undoing the escapes in each field.
QStringList splitRow(QStringView line) {
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\t') {
            fields.append(field);
            field.clear();
        } else if (c == u'\\' && i + 1 < line.size()) {
            const QChar next = line[++i];
            field.append(next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next);
        } else {
            field.append(c);
        }
    }
    fields.append(field);
    return fields;
}

} // namespace

TranslationTable parseTranslationTable(const QByteArray& data) {
    TranslationTable table;
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    int number = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = splitRow(line);
        const bool noted = fields.size() == 3 && fields[2].startsWith(u'#');
        if ((fields.size() != 2 && !noted) || fields[0].isEmpty() || fields[1].isEmpty()) {
            table.badLines.append(number);
            continue;
        }
        table.rows.insert(fields[0], fields[1]);
        if (noted)
            table.notes.insert(fields[0], fields[2].mid(1).trimmed());
        else
            table.notes.remove(fields[0]);
    }
    return table;
}

std::optional<TranslationTable> readTranslationTable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parseTranslationTable(file.readAll());
}

const QStringList& tableLanguages() {
    static const QStringList codes{
        QStringLiteral("ja"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("de"),
        QStringLiteral("es"), QStringLiteral("fr"),      QStringLiteral("it"),      QStringLiteral("pt"),
        QStringLiteral("vi"), QStringLiteral("ru"),      QStringLiteral("tr"),
    };
    return codes;
}

QString tableResourcePath(const QString& code) {
    return QStringLiteral(":/translations/") + code + QStringLiteral(".tsv");
}

const QHash<QString, QString>* localeTable(const QString& code) {
    // Built on first use only (a Korean or English interface never reads the files); the
    // initialisation of a local static is safe when two threads reach it at once.
    static const QHash<QString, QHash<QString, QString>> tables = [] {
        QHash<QString, QHash<QString, QString>> all;
        for (const QString& language : tableLanguages()) {
            const QString path = tableResourcePath(language);
            const auto table = readTranslationTable(path);
            if (!table) {
                qWarning("translation table %s is missing", qPrintable(path));
                continue;
            }
            if (!table->badLines.isEmpty())
                qWarning("translation table %s: %d malformed lines skipped", qPrintable(path),
                         int(table->badLines.size()));
            all.insert(language, table->rows);
        }
        return all;
    }();
    const auto it = tables.constFind(code);
    return it == tables.constEnd() ? nullptr : &*it;
}

} // namespace kv
