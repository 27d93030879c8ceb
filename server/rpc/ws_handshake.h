#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <cstddef>

namespace kv5 {

// The HTTP request that opens a WebSocket, read as it comes, and the answers to it.
//
// The head is bounded (kMaxHeadBytes): a peer that sends more, or sends it too slowly
// (the server's deadline), is dropped without being kept. Only what a WebSocket client
// sends is accepted: GET, HTTP/1.1, Upgrade: websocket, Connection: Upgrade, version 13
// and a key of 16 bytes.
class WsHandshake {
public:
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
    enum class State { Incomplete, Ready, Bad };

    // Takes bytes until the head is whole; what follows it is kept for Rest().
    State Append(const QByteArray& bytes);

    // Ready: the request as read (its URL carries the path and query) and its Origin.
    const QNetworkRequest& Request() const { return request_; }
    const QString& Origin() const { return origin_; }
    // Ready: the bytes that came after the head (frames a client sent without waiting).
    const QByteArray& Rest() const { return rest_; }
    // Ready: the answer that opens the WebSocket.
    QByteArray Accepted() const;
    // Bad: the answer that says why not.
    const QByteArray& Refusal() const { return refusal_; }
    // The answer to a request from a page whose origin is not allowed.
    static QByteArray Forbidden();

private:
    State Parse(const QByteArray& head);
    State Refuse(int status, const char* reason, const char* extraHeader = nullptr);

    QByteArray head_;
    QByteArray rest_;
    QNetworkRequest request_;
    QString origin_;
    QByteArray key_;
    QByteArray refusal_;
    State state_ = State::Incomplete;
};

}  // namespace kv5
