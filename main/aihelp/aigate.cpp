/*
 * Decides where questions may be sent and how many are allowed in a period, and words the
 * refusals. The chat compares usedCount with maxQuestions and passes relayURL through
 * relayEndpoint before sending, then calls recordUse once an answer has come. The device id, the
 * current period and its count live in the user defaults and so outlast the process; an override
 * set by tests replaces the address and both quota settings.
 */
#include "aihelp/aigate.h"

#include "core/clock.h"
#include "core/settings.h"
#include "core/text/text.h"
#include "platform/userdefaults.h"

#include <QHostAddress>
#include <QLocale>

#ifndef KELVRIN_AI_RELAY
#define KELVRIN_AI_RELAY ""
#endif
#ifndef KELVRIN_AI_ALLOWANCE
#define KELVRIN_AI_ALLOWANCE 20
#endif
#ifndef KELVRIN_AI_MONTHLY
#define KELVRIN_AI_MONTHLY 0
#endif

namespace kv {
namespace {

// While this holds a value, relayURL, maxQuestions and monthly answer from it alone; setting
// nullopt brings the normal sources back.
std::optional<AIGate::Settings>& testSettings() {
    static std::optional<AIGate::Settings> settings;
    return settings;
}

const QString deviceKey = QStringLiteral("deviceId");
const QString dayKey = QStringLiteral("aiDay");
const QString countKey = QStringLiteral("aiCount");

} // namespace

namespace AIGate {

QString relayURL() {
    if (testSettings()) return testSettings()->relayURL;
    // The environment before the settings file before the build's address; each is held to the
    // same rules when a question goes out (relayEndpoint).
    const QString environment = qEnvironmentVariable("KELVRIN_AI_RELAY").trimmed();
    // A variable that is unset or holds only blanks falls through to the settings file.
    if (!environment.isEmpty()) return environment;
    const QString file = kv::Settings::aiRelay();
    if (!file.isEmpty()) return file;
    return QStringLiteral(KELVRIN_AI_RELAY);
}

int maxQuestions() {
    if (testSettings()) return testSettings()->maxQuestions;
    return KELVRIN_AI_ALLOWANCE;
}

bool monthly() {
    if (testSettings()) return testSettings()->monthly;
    return KELVRIN_AI_MONTHLY != 0;
}

void setForTest(std::optional<Settings> settings) {
    testSettings() = std::move(settings);
}

std::optional<QUrl> relayEndpoint(const QString& address) {
    // Strict parsing rejects a malformed address where the tolerant mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return url;
    // Plain http would carry the device id and the question in the clear; it is only for a relay
    // on this machine.
    if (scheme == u"http") {
        if (url.host().compare(u"localhost", Qt::CaseInsensitive) == 0) return url;
        // QHostAddress reads numeric addresses and looks up no names, which is why localhost is
        // compared as text above. Any other host name gives a null address and is refused.
        const QHostAddress host(url.host());
        if (!host.isNull() && host.isLoopback()) return url;
    }
    return std::nullopt;
}

// The id is a random UUID made on the first call and stored, so later calls return the same one.
QString deviceId() {
    if (defaults::hasValue(deviceKey)) return defaults::stringValue(deviceKey);
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults::setString(deviceKey, made);
    return made;
}

// Reading the count can also reset it: when the stored period is missing or differs from the
// current one in local time, the new period is stored with a count of 0. A monthly period has no
// day part, so changing between daily and monthly counting starts afresh too.
int usedCount() {
    const QString period = QLocale::system().toString(
        Clock::nowDate().toLocalTime(), monthly() ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd"));
    if (!defaults::hasValue(dayKey) || defaults::stringValue(dayKey) != period) {
        defaults::setString(dayKey, period);
        defaults::setInt(countKey, 0);
    }
    return int(defaults::intValue(countKey));
}

void recordUse() {
    // Going through usedCount puts an answer that arrives after midnight on the new day, which
    // then stands at 1 under daily counting.
    defaults::setInt(countKey, usedCount() + 1);
}

QString quotaMessage() {
    const QString n = QString::number(maxQuestions());
    if (monthly()) {
        if (isKorean())
            return QStringLiteral("이번 달 질문 한도(") + n +
                   QStringLiteral("개)를 모두 썼습니다. 다음 달에 다시 이용해 주세요.");
        return localizedFormat(
            QStringLiteral("You used this month's %@ questions. Please come back next month."), n);
    }
    if (isKorean())
        return QStringLiteral("오늘 질문 한도(") + n +
               QStringLiteral("개)를 모두 썼습니다. 내일 다시 이용해 주세요.");
    return localizedFormat(QStringLiteral("You used today's %@ questions. Please come back tomorrow."), n);
}

// Quota codes are worded here with this program's own limit and period. Without a code, or with an
// unknown one, the given text is shown as it is.
QString errorMessage(const std::optional<QString>& code, const QString& text) {
    if (!code) return text;
    if (*code == u"quota_day" || *code == u"quota_month") return quotaMessage();
    if (*code == u"busy")
        return L(QStringLiteral("지금 상담이 많아 잠시 쉽니다. 조금 뒤 다시 해 주세요."),
                 QStringLiteral("The AI help is busy right now. Please try again a little later."));
    return text;
}

} // namespace AIGate

} // namespace kv
