#pragma once
// A relay on 127.0.0.1 for the tests: it speaks just enough HTTP/1.1 to read one request per
// connection and give the answer the test chose: a status and a body, nothing at all (the time
// limit), a dropped connection, or an endless body. Each stub is its own relay; a test that needs a
// second host makes a second stub.
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace kt {

class StubRelay {
public:
    enum class Mode { answer, silent, drop, flood };
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // names lowercased
        QByteArray body;
        QByteArray header(const QByteArray& name) const {
            for (const auto& h : headers)
                if (h.first == name) return h.second;
            return {};
        }
    };

    StubRelay() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    tryServe(socket, *buffer);
                });
            }
        });
    }

    QUrl url(const QString& path = QStringLiteral("/v1/ask")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    // headers go out after Content-Type, as given (e.g. a Location for a redirect).
    void answer(int status, const QByteArray& body, const QByteArray& headers = {}) {
        mode_ = Mode::answer;
        status_ = status;
        body_ = body;
        headers_ = headers;
    }
    void setMode(Mode mode) { mode_ = mode; }

    const QList<Request>& requests() const { return requests_; }

private:
    void tryServe(QTcpSocket* socket, QByteArray& buffer) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length") length = value.toLongLong();
        }
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        requests_.append(request);
        switch (mode_) {
        case Mode::silent:
            return;
        case Mode::drop:
            socket->abort();
            return;
        case Mode::flood: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            // Far past the limit, in pieces, as an endless relay would.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] {
                if (socket->bytesToWrite() < 1 << 20) socket->write(QByteArray(256 * 1024, ' '));
            });
            timer->start(1);
            return;
        }
        case Mode::answer:
            socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                          " X\r\nContent-Type: application/json\r\n" + headers_ + "Content-Length: " +
                          QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
            socket->disconnectFromHost();
            return;
        }
    }

    QTcpServer server_;
    QList<Request> requests_;
    Mode mode_ = Mode::answer;
    int status_ = 200;
    QByteArray body_ = R"({"reply":"ok"})";
    QByteArray headers_;
};

} // namespace kt
