#pragma once
// Gathers from the C++ sources every English text the program can show, so the translation tables
// can be held against it: the English side of L(ko, en), the argument of translate(...),
// KV_EN(...) and KV_EN_C(...), the format of localizedFormat(...), and the English side of a two-element
// {Korean, English} list (the tables of texts that are translated where they are shown; a folder
// such as "/.ollama/models" on the English side is not a text).
#include <QMap>
#include <QString>
#include <QStringList>

namespace kt {

struct SourceTexts {
    QMap<QString, QString> texts; // English text -> where it was first seen ("file:line")
    // Places where a text is handed to L, translate or localizedFormat in pieces (a literal joined
    // with something else): the joined text can never match a row, so it is never translated.
    QStringList pieces;
};

// Reads one source text; `file` only names the places in the result.
void gatherTexts(const QString& source, const QString& file, SourceTexts& into);
// Every .cpp and .h below `folder`; `relativeTo` shortens the names of the places.
SourceTexts gatherSourceTexts(const QString& folder, const QString& relativeTo);

// The placeholders of a format text as the filler reads them ("%@", "%d", "%lld", "%.1f", "%%"...).
QStringList placeholders(const QString& format);

// A text written as the table format needs it (tab, line break and backslash escaped, a leading
// "#" escaped so the row is not read as a comment).
QString escapedForTable(const QString& text);

} // namespace kt
