#pragma once
// The one network exchange of the AI help: the question posted to the relay as JSON, and its
// answer read back as a reply, a failure text or nothing.
#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace kv {

// Posts body to url (Content-Type application/json), once: a dropped connection is not tried
// again. Hands the answer's body to done on the main thread, or nothing when no usable answer
// came: no connection, the time limit (AIGate::requestTimeoutMs) passed, the body grew past
// AIGate::maxReplyBytes, or the relay answered with a redirect (which is not followed). Other HTTP
// statuses are not looked at. done is called exactly once, whatever happens to the page that asked.
void postToRelay(const QUrl& url, const QByteArray& body,
                 std::function<void(std::optional<QByteArray>)> done);

// Tests shorten the time limit; 0 gives back AIGate::requestTimeoutMs.
void setRelayTimeoutForTest(int ms);

// What an answer becomes: a counted reply, or a text for the answer side that counts nothing.
struct ReplyOutcome {
    bool answered = false;
    QString text;
};
ReplyOutcome interpretReply(const std::optional<QByteArray>& data);

} // namespace kv
