#pragma once
// Reading the translation tables: one UTF-8 file per language, keyed by the English text.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

struct TranslationTable {
    QHash<QString, QString> rows;  // English text -> translation
    QHash<QString, QString> notes; // English text -> the translator's note on it (never shown)
    QList<int> badLines;           // line numbers (from 1) that were skipped as malformed
};

TranslationTable parseTranslationTable(const QByteArray& data);
// Absent when the file cannot be read.
std::optional<TranslationTable> readTranslationTable(const QString& path);

// The eleven languages that have a table (every supported language but ko and en).
const QStringList& tableLanguages();
// Where the compiled-in table of a language lives.
QString tableResourcePath(const QString& code);
// The compiled-in table of a language, read once per process; null for a language without one.
const QHash<QString, QString>* localeTable(const QString& code);

} // namespace kv
