#pragma once
// The AI help's limits and build settings, its two records, the per-period question counter kept
// in the settings, and the texts of a used-up allowance and of the relay's failure answers.
#include "aihelp/graphemes.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace kv {

// One chat bubble; mine is true for the user's question, false for everything on the answer side.
struct ChatMsg {
    QUuid id = QUuid::createUuid();
    bool mine = false;
    QString text;
    ChatMsg(bool mine, QString text) : mine(mine), text(std::move(text)) {}
};

// One attached file: its last path component and the text read from it, untrimmed.
struct Attach {
    QUuid id = QUuid::createUuid();
    QString name;
    QString text;
    Attach(QString name, QString text) : name(std::move(name)), text(std::move(text)) {}
};

namespace AIGate {

inline constexpr int maxQuestionChars = 700;
inline constexpr int maxAttachments = 3;
inline constexpr qint64 maxFileBytes = 8000000; // bytes, not MiB
inline constexpr int maxExtractedChars = 5000;
// The largest answer body taken from the relay.
inline constexpr qint64 maxReplyBytes = 1024 * 1024;
inline constexpr int requestTimeoutMs = 40000;

// The build settings (KELVRIN_AI_RELAY, KELVRIN_AI_ALLOWANCE, KELVRIN_AI_MONTHLY): the relay
// endpoint ("" when the AI help is not connected), the answered questions allowed per period,
// and whether the period is a calendar month rather than a day. The relay endpoint can also be
// given by the environment variable KELVRIN_AI_RELAY or by aiRelay in the settings file, which
// come before the build's value in that order.
QString relayURL();
int maxQuestions();
bool monthly();
// Tests stand in their own settings; std::nullopt gives back the built ones.
struct Settings {
    QString relayURL;
    int maxQuestions = 0;
    bool monthly = false;
};
void setForTest(std::optional<Settings> settings);

// The endpoint the question is posted to: an absolute https URL with a host, or an http URL whose
// host is a loopback address (a relay on this machine); nothing for any other text.
std::optional<QUrl> relayEndpoint(const QString& address);

// The random identity sent with every request, made on first use and kept for good. Never shown
// and never logged.
QString deviceId();
// Answered questions in the current period; a new day (or month) starts from zero.
int usedCount();
void recordUse();
QString quotaMessage();
QString errorMessage(const std::optional<QString>& code, const QString& text);

} // namespace AIGate

} // namespace kv
