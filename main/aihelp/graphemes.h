#pragma once
// User-perceived characters (grapheme clusters), the unit every limit of the AI help counts in. In
// a header of its own, so the attachment reader's process counts exactly as the page does.
#include <QString>
#include <QTextBoundaryFinder>

namespace kv {

inline int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The first n characters of text (all of it when shorter).
inline QString firstGraphemes(const QString& text, int n) {
    if (n <= 0) return QString();
    if (text.size() <= n) return text; // never more clusters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

} // namespace kv
