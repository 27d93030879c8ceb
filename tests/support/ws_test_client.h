#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

#include "event_loop.h"
#include "wait_until.h"

namespace kv5::test {

// A client of the automation transport for tests: opens a WebSocket with or without the
// token and an Origin, sends requests and waits, with a bound, for what comes back.
class WsTestClient {
public:
    explicit WsTestClient(const QString& origin = {}) : socket_(origin) {
        TestApp();
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { received_.push_back(text.toUtf8()); });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
    }

    // True once the socket is open; false when the server refused the handshake or the
    // bound passed.
    bool Open(const QUrl& url, const QString& bearer = {}) {
        QNetworkRequest request(url);
        if (!bearer.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        }
        socket_.open(request);
        PumpUntil([this] { return Connected() || closed_; });
        return Connected();
    }
    bool Connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // Sent at once, not when the event loop next runs, so that a test may wait for the
    // request's effect elsewhere (a device, a file) without running the loop.
    void Send(const QByteArray& text) {
        socket_.sendTextMessage(QString::fromUtf8(text));
        socket_.flush();
    }
    void SendBinary(const QByteArray& data) {
        socket_.sendBinaryMessage(data);
        socket_.flush();
    }
    // A request with the next id; the id it carries.
    int Request(const QString& method, const QJsonObject& params) {
        const int id = nextId_++;
        const QJsonObject request{
            {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
        Send(QJsonDocument(request).toJson(QJsonDocument::Compact));
        return id;
    }

    // The next message the server sent, parsed; nothing at the bound or when closed first.
    std::optional<QJsonObject> Next(std::chrono::milliseconds bound = kPatience) {
        PumpUntil([this] { return !received_.empty() || closed_; }, bound);
        if (received_.empty()) {
            return std::nullopt;
        }
        const QByteArray text = received_.front();
        received_.pop_front();
        return QJsonDocument::fromJson(text).object();
    }
    bool HasMessage() const { return !received_.empty(); }
    // The next message as a document, an array (a batch's answer) or an object.
    std::optional<QJsonDocument> NextDocument(std::chrono::milliseconds bound = kPatience) {
        PumpUntil([this] { return !received_.empty() || closed_; }, bound);
        if (received_.empty()) {
            return std::nullopt;
        }
        const QByteArray text = received_.front();
        received_.pop_front();
        return QJsonDocument::fromJson(text);
    }

    // Sends the request and gives the whole answer (empty when none came).
    QJsonObject Call(const QString& method, const QJsonObject& params,
                     std::chrono::milliseconds bound = kPatience) {
        Request(method, params);
        return Next(bound).value_or(QJsonObject());
    }
    // An invoke's result, {hr, hrName, value?}; empty on a transport error.
    QJsonObject Invoke(qint64 object, const QJsonValue& member, const QJsonValue& args,
                       std::chrono::milliseconds bound = kPatience) {
        return Call("invoke", InvokeParams(object, member, args), bound).value("result").toObject();
    }
    static QJsonObject InvokeParams(qint64 object, const QJsonValue& member,
                                    const QJsonValue& args) {
        QJsonObject params{{"object", object}, {"member", member}};
        if (!args.isUndefined()) {
            params.insert("args", args);
        }
        return params;
    }
    // The number of a new object; -1 when the server refused.
    qint64 Create(const QString& progid = "KV5Manager.Korvel5") {
        return Call("create", {{"progid", progid}})
            .value("result")
            .toObject()
            .value("object")
            .toInteger(-1);
    }

    bool WaitClosed(std::chrono::milliseconds bound = kPatience) {
        return PumpUntil([this] { return closed_; }, bound);
    }
    bool Closed() const { return closed_; }
    QWebSocketProtocol::CloseCode CloseCode() const { return socket_.closeCode(); }
    void Close() { socket_.close(); }
    // Drops the line without a closing handshake, as a crashed client would.
    void Abort() { socket_.abort(); }
    QWebSocket& Socket() { return socket_; }

private:
    QWebSocket socket_;
    std::deque<QByteArray> received_;
    bool closed_ = false;
    int nextId_ = 1;
};

// The code of a JSON-RPC error answer, 0 when the answer is not an error.
inline int ErrorCode(const QJsonObject& answer) {
    return answer.value("error").toObject().value("code").toInt();
}

}  // namespace kv5::test
