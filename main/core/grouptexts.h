#pragma once
// Display texts of the memory users: labels stay Korean keys in all data and become titles,
// advice, explanations and symbols only here. Also the "do not" tips and the largest-app line.
#include <QString>
#include <QStringList>

namespace kv {

// The family title or the English title; the label itself in a Korean UI (family labels excepted).
QString groupEnglishTitle(const QString& label);
// groupEnglishTitle, translated in a UI that is neither Korean nor English.
QString groupDisplayTitle(const QString& label);
// One line of advice in the UI language; empty when there is none to give.
QString groupAdvice(const QString& label);
QString groupExplanation(const QString& label);
// The symbol name of the platform's symbol set for the label's row.
QString groupSymbol(const QString& label);
// Every symbol name groupSymbol can give, so a test can check that each has a drawing.
QStringList allGroupSymbols();
// The tip on what not to do, by the kind menuTipIndex chose; unknown kinds give kind 3.
QString dontTip(int kind);
QString largestAppLine(const QString& label, double bytes);

} // namespace kv
