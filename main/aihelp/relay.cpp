#include "aihelp/relay.h"

#include "aihelp/aigate.h"
#include "core/text/text.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace kv {
namespace {

int timeoutOverride = 0;

// One manager for the process, living as long as the application: a request outlives the page
// that made it.
QNetworkAccessManager* manager() {
    static QPointer<QNetworkAccessManager> instance;
    if (!instance) instance = new QNetworkAccessManager(QCoreApplication::instance());
    return instance;
}

} // namespace

void setRelayTimeoutForTest(int ms) {
    timeoutOverride = ms;
}

void postToRelay(const QUrl& url, const QByteArray& body,
                 std::function<void(std::optional<QByteArray>)> done) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // No cookies and no stored credentials go with the question.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = manager()->post(request, body);

    struct State {
        QByteArray data;
        bool tooLarge = false;
        bool timedOut = false;
    };
    auto state = std::make_shared<State>();
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    timer->start(timeoutOverride > 0 ? timeoutOverride : AIGate::requestTimeoutMs);
    // Read as it comes, so an endless or oversized answer is cut off at the limit instead of being
    // held in memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
        if (state->tooLarge) return;
        state->data += reply->readAll();
        if (state->data.size() > AIGate::maxReplyBytes) {
            state->tooLarge = true;
            state->data.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, done = std::move(done)] {
        if (!state->tooLarge && !state->timedOut) {
            state->data += reply->readAll();
            if (state->data.size() > AIGate::maxReplyBytes) state->tooLarge = true;
        }
        reply->deleteLater();
        // A transport failure without a body, the time limit and an oversized answer all give
        // nothing; an error status that still carries a body hands that body on.
        if (state->tooLarge || state->timedOut ||
            (reply->error() != QNetworkReply::NoError && state->data.isEmpty() &&
             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())) {
            done(std::nullopt);
            return;
        }
        done(state->data);
    });
}

ReplyOutcome interpretReply(const std::optional<QByteArray>& data) {
    if (data) {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            const QJsonValue reply = object.value(QStringLiteral("reply"));
            if (reply.isString()) return {true, reply.toString()};
            const QJsonValue error = object.value(QStringLiteral("error"));
            if (error.isString()) {
                const QJsonValue code = object.value(QStringLiteral("error_code"));
                return {false,
                        AIGate::errorMessage(code.isString() ? std::optional(code.toString()) : std::nullopt,
                                             error.toString())};
            }
        }
    }
    return {false, L(QStringLiteral("연결에 실패했습니다. 잠시 뒤 다시 시도해 주세요."),
                     QStringLiteral("Connection failed. Please try again in a moment."))};
}

} // namespace kv
