#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <cstddef>
#include <deque>
#include <functional>

#include "object_registry.h"
#include "request_bucket.h"
#include "rpc_dispatcher.h"
#include "rpc_limits.h"

namespace kv5 {

// One client's WebSocket. Its requests are served one at a time, in the order they came,
// as calls through a synchronous interface would be: the next one starts only when the
// previous one has been answered. Other connections are not held up meanwhile.
//
// What a client may send is bounded, so that one misbehaving client costs the manager
// nothing but its own connection (RpcLimits). A request over the request rate, or beyond
// the bound of requests waiting, is answered -32003 in its turn and the connection goes on:
// a refusal keeps only its answer, and answers still go out in the order of the requests.
// A client that goes on sending while kMaxRefusalsWaiting refusals wait to be sent, that has
// more than kMaxWaitingBytes of requests waiting, or that sends a message over 1 MiB, is
// closed.
//
// So is what it leaves unread bounded: while more than maxUnsentBytes of answers wait to be
// sent, no further request is started, so that its requests queue up against the same
// bounds. An answer is never dropped: it goes out, or the connection is closed.
// Lives on the main thread, like its socket.
class RpcConnection : public QObject {
public:
    static constexpr quint64 kMaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t kMaxRefusalsWaiting = 1024;
    static constexpr std::size_t kMaxWaitingBytes = 8 * 1024 * 1024;
    // How long a peer has to answer our close before the line is cut.
    static constexpr int kCloseGraceMs = 3000;

    using ClosedHandler = std::function<void(ConnectionId)>;

    // Takes the socket over. `closed` is called once, when the socket has disconnected.
    // The limits must outlive the connection.
    RpcConnection(ConnectionId id, QWebSocket* socket, RpcDispatcher& dispatcher,
                  const RpcLimits& limits, ClosedHandler closed, QObject* parent);

    ConnectionId Id() const { return id_; }
    const QHostAddress& Peer() const { return peer_; }
    // Answers not yet handed to the kernel, and requests not yet started.
    qint64 UnsentBytes() const { return socket_->bytesToWrite(); }
    std::size_t WaitingCount() const { return waiting_.size(); }

    // Ends the connection: nothing more is read or answered.
    void Close(QWebSocketProtocol::CloseCode code, const QString& reason);
    // The limits every socket of the server gets, before it reads anything.
    static void ApplyLimits(QWebSocket& socket);
    // Closes with the code, and cuts the line if the peer does not answer in time.
    static void CloseSocket(QWebSocket& socket, QWebSocketProtocol::CloseCode code,
                            const QString& reason);

private:
    enum class Kind { Request, Binary, Refused };
    struct Waiting {
        QByteArray text;  // a refusal's: its answer, empty for a notification
        Kind kind;
    };

    void Receive(QByteArray text, bool binary);
    // Requests received and not yet answered, refusals apart.
    std::size_t Calls() const { return waiting_.size() - refusals_ + (busy_ ? 1 : 0); }
    static QByteArray RefusalOf(const QByteArray& text, const QString& why);
    // Starts the next waiting request unless one is being served.
    void Pump();
    void Answer(const QByteArray& answer);
    void Disconnected();

    const ConnectionId id_;
    QWebSocket* socket_;
    RpcDispatcher& dispatcher_;
    const RpcLimits& limits_;
    ClosedHandler closed_;
    const QHostAddress peer_;
    RequestBucket bucket_;
    std::deque<Waiting> waiting_;
    std::size_t waitingBytes_ = 0;
    std::size_t refusals_ = 0;  // among waiting_
    bool busy_ = false;         // a request is being served
    bool pumping_ = false;      // inside Pump: an answer given at once must not recurse
    bool ending_ = false;
};

}  // namespace kv5
