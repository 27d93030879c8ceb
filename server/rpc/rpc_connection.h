#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <QWebSocketProtocol>

#include <cstddef>
#include <deque>
#include <functional>

#include "object_registry.h"
#include "rpc_dispatcher.h"

namespace kv5 {

// One client's WebSocket. Its requests are served one at a time, in the order they came,
// as calls through a synchronous interface would be: the next one starts only when the
// previous one has been answered. Other connections are not held up meanwhile.
//
// What a client may send is bounded, so that one misbehaving client costs the manager
// nothing but its own connection: a message over 1 MiB, or more than kMaxWaitingMessages
// (kMaxWaitingBytes) queued behind a call that has not finished, closes the connection.
// So is what it leaves unread: while more than kMaxUnsentBytes of answers wait to be sent,
// no further request is started, and its requests queue up against the same limits.
// Lives on the main thread, like its socket.
class RpcConnection : public QObject {
public:
    static constexpr quint64 kMaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t kMaxWaitingMessages = 1024;
    static constexpr std::size_t kMaxWaitingBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxUnsentBytes = 8 * 1024 * 1024;
    // How long a peer has to answer our close before the line is cut.
    static constexpr int kCloseGraceMs = 3000;

    using ClosedHandler = std::function<void(ConnectionId)>;

    // Takes the socket over. `closed` is called once, when the socket has disconnected.
    RpcConnection(ConnectionId id, QWebSocket* socket, RpcDispatcher& dispatcher,
                  ClosedHandler closed, QObject* parent);

    ConnectionId Id() const { return id_; }

    // Ends the connection: nothing more is read or answered.
    void Close(QWebSocketProtocol::CloseCode code, const QString& reason);
    // The limits every socket of the server gets, before it reads anything.
    static void ApplyLimits(QWebSocket& socket);
    // Closes with the code, and cuts the line if the peer does not answer in time.
    static void CloseSocket(QWebSocket& socket, QWebSocketProtocol::CloseCode code,
                            const QString& reason);

private:
    struct Waiting {
        QByteArray text;
        bool binary;
    };

    void Receive(QByteArray text, bool binary);
    // Starts the next waiting request unless one is being served.
    void Pump();
    void Answer(const QByteArray& answer);
    void Disconnected();

    const ConnectionId id_;
    QWebSocket* socket_;
    RpcDispatcher& dispatcher_;
    ClosedHandler closed_;
    std::deque<Waiting> waiting_;
    std::size_t waitingBytes_ = 0;
    bool busy_ = false;     // a request is being served
    bool pumping_ = false;  // inside Pump: an answer given at once must not recurse
    bool ending_ = false;
};

}  // namespace kv5
