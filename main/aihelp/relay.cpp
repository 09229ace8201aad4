#include "aihelp/relay.h"

#include "aihelp/aigate.h"
#include "core/text/text.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <cstring>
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

// The question's body, handed out once. Qt's HTTP layer posts a request again on a new connection
// when the first one closes before an answer, which would put one question to the relay twice; a
// body that cannot be rewound turns that into a failed request instead.
class OnceBody : public QIODevice {
public:
    OnceBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override {
        return qint64(data_.size()) - pos_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = qMin(max, qint64(data_.size()) - pos_);
        if (n <= 0) return -1;
        memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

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
    // The question goes to this address and nowhere else: a redirect is not followed, so another
    // host (or plain http) never gets the question and the device id.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Streamed as it is, never buffered by Qt into something it could post a second time.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* upload = new OnceBody(body, nullptr);
    QNetworkReply* reply = manager()->post(request, upload);
    upload->setParent(reply);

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
        // A transport failure without a body, the time limit, an oversized answer and a redirect
        // (the answer would be elsewhere) all give nothing; an error status that still carries a
        // body hands that body on.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool redirect = status.isValid() && status.toInt() >= 300 && status.toInt() < 400;
        if (state->tooLarge || state->timedOut || redirect ||
            (reply->error() != QNetworkReply::NoError && state->data.isEmpty() && status.isNull())) {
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
