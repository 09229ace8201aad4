/*
 * Turns the scanned app records into the list on screen: the query is cut into words, each app is
 * tested against them and against the chosen last-use group, and the survivors are sorted stably
 * on a copy. Everything is a function of its arguments, with now passed in, so one value of now
 * should serve the whole page, or the group counts and the filtered rows could disagree at the
 * 90-day edge.
 */
#include "uninstaller/applist.h"

#include "core/text/text.h"

#include <QCollator>
#include <QRegularExpression>
#include <algorithm>

namespace kv {
namespace {

constexpr double ninetyDays = 7776000;

double seconds(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

// A missing date stands for the platform's extreme dates, so such apps come last.
double dateOr(const std::optional<QDateTime>& date, double missing) {
    return date ? seconds(*date) : missing;
}
// Roughly 1996 years either side of 1970, beyond any real install or use date, so a missing date
// cannot tie with a real one.
constexpr double distantPast = -6.3e10;
constexpr double distantFuture = 6.3e10;

// Apps with a known last use come first, the longest unused on top. Among the others the higher
// group leads, so apps without any trace (3) stand before those with traces (2). Ties go to the
// larger app.
bool defaultOrder(const AppRec& a, const AppRec& b, double now) {
    if (a.lastUsed && !b.lastUsed) return true;
    if (!a.lastUsed && b.lastUsed) return false;
    if (a.lastUsed && b.lastUsed) {
        if (*a.lastUsed == *b.lastUsed) return a.bytes > b.bytes;
        return *a.lastUsed < *b.lastUsed;
    }
    const int ga = lastUseGroup(a, now);
    const int gb = lastUseGroup(b, now);
    if (ga != gb) return ga > gb;
    return a.bytes > b.bytes;
}

} // namespace

int lastUseGroup(const AppRec& app, double now) {
    // Exactly 90 days already counts as unused, and a date in the future gives a negative age and
    // so falls in group 0.
    if (app.lastUsed) return now - seconds(*app.lastUsed) < ninetyDays ? 0 : 1;
    return app.traces ? 2 : 3;
}

qsizetype groupCount(const QList<AppRec>& apps, int g, double now) {
    // The picker counts from 1 because 0 stands for every group there: g = 3 counts the apps whose
    // lastUseGroup is 2.
    return std::count_if(apps.begin(), apps.end(),
                         [&](const AppRec& app) { return lastUseGroup(app, now) == g - 1; });
}

QStringList queryWords(const QString& query) {
    static const QRegularExpression separators(QStringLiteral("[ \\t]"));
    // Composed first and lowercased after, as the search text is, so Hangul typed as separate
    // letters still matches.
    return query.normalized(QString::NormalizationForm_C).toLower().split(separators, Qt::SkipEmptyParts);
}

QList<AppRec> visibleApps(const QList<AppRec>& apps, const QString& query, int group, int sort, double now) {
    const QStringList words = queryWords(query);
    QList<AppRec> shown;
    for (const AppRec& app : apps) {
        // Every word must occur somewhere in the search text, in any order. A query without words
        // lets every app through.
        const bool matches = std::all_of(words.begin(), words.end(),
                                         [&](const QString& word) { return app.blob.contains(word); });
        if (!matches) continue;
        if (group != 0 && lastUseGroup(app, now) != group - 1) continue;
        shown.append(app);
    }
    QCollator collator; // the user's locale, case and accents as its collation says
    const auto byName = [&](const AppRec& a, const AppRec& b) {
        return collator.compare(a.name, b.name) < 0;
    };
    switch (sort) {
    case 1:
        std::stable_sort(shown.begin(), shown.end(), [](const AppRec& a, const AppRec& b) {
            return dateOr(a.lastUsed, distantPast) > dateOr(b.lastUsed, distantPast);
        });
        break;
    case 2:
        std::stable_sort(shown.begin(), shown.end(),
                         [](const AppRec& a, const AppRec& b) { return a.bytes > b.bytes; });
        break;
    case 3:
        std::stable_sort(shown.begin(), shown.end(),
                         [](const AppRec& a, const AppRec& b) { return a.bytes < b.bytes; });
        break;
    case 4:
        std::stable_sort(shown.begin(), shown.end(), byName);
        break;
    case 5:
        std::stable_sort(shown.begin(), shown.end(), [&](const AppRec& a, const AppRec& b) {
            const int c = collator.compare(a.vendor, b.vendor);
            return c != 0 ? c < 0 : byName(a, b);
        });
        break;
    case 6:
        std::stable_sort(shown.begin(), shown.end(), [](const AppRec& a, const AppRec& b) {
            return dateOr(a.added, distantFuture) < dateOr(b.added, distantFuture);
        });
        break;
    case 7:
        std::stable_sort(shown.begin(), shown.end(), [](const AppRec& a, const AppRec& b) {
            return dateOr(a.added, distantPast) > dateOr(b.added, distantPast);
        });
        break;
    default:
        std::stable_sort(shown.begin(), shown.end(),
                         [now](const AppRec& a, const AppRec& b) { return defaultOrder(a, b, now); });
        break;
    }
    return shown;
}

// An app is identified by its path. When a search or filter hides the selected app, the selection
// falls to the first row, and an empty list has none.
std::optional<QString> effectiveSelection(const QList<AppRec>& visible, const std::optional<QString>& selID) {
    if (selID)
        for (const AppRec& app : visible)
            if (app.path == *selID) return selID;
    if (!visible.isEmpty()) return visible.first().path;
    return std::nullopt;
}

QString sortOptionLabel(int sort) {
    switch (sort) {
    case 1:
        return L(QStringLiteral("최근에 이용한 순"), QStringLiteral("Most recently used"));
    case 2:
        return L(QStringLiteral("용량 큰 순"), QStringLiteral("Size, largest first"));
    case 3:
        return L(QStringLiteral("용량 작은 순"), QStringLiteral("Size, smallest first"));
    case 4:
        return L(QStringLiteral("이름 가나다순"), QStringLiteral("Name A to Z"));
    case 5:
        return L(QStringLiteral("제작사 이름순"), QStringLiteral("Vendor A to Z"));
    case 6:
        return L(QStringLiteral("설치한 지 오래된 순"), QStringLiteral("Oldest installed"));
    case 7:
        return L(QStringLiteral("최근 설치한 순"), QStringLiteral("Newest installed"));
    default:
        return L(QStringLiteral("이용한 지 오래된 순"), QStringLiteral("Least recently used"));
    }
}

} // namespace kv
