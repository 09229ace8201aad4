#pragma once
// The nine explanatory help topics of the Tips page, each known by its index 0 to 8 (help
// buttons name the index), with the symbol and English title the page shows for it.
#include <QList>
#include <QString>

namespace kv {

struct HelpTopic {
    QString title; // the Korean title
    QString ko;    // the Korean body
    QString en;    // the English body
};

// The nine topics in their fixed order, made once.
const QList<HelpTopic>& allHelpTopics();
inline constexpr int helpTopicCount = 9;
// The symbol and the English title of topic i (taken modulo 9).
QString helpTopicSymbol(int i);
QString helpTopicTitleEN(int i);
// The title and body of topic i in the UI language.
QString helpTopicTitle(int i);
QString helpTopicBody(int i);

} // namespace kv
