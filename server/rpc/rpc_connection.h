#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "object_registry.h"
#include "request_bucket.h"
#include "rpc_dispatcher.h"
#include "rpc_limits.h"
#include "ws_protocol.h"
#include "ws_session.h"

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
// sent, or it has answers unread while all connections together hold more than
// maxUnsentTotalBytes, no further request is started, so that its requests queue up against
// the same bounds. An answer is never dropped: it goes out, or the connection is closed.
// Its pings take from the same rate as its requests.
// Lives on the main thread, like its socket.
class RpcConnection : public QObject {
public:
    static constexpr quint64 kMaxMessageBytes = 1024 * 1024;
    static constexpr std::size_t kMaxRefusalsWaiting = 1024;
    static constexpr std::size_t kMaxWaitingBytes = 8 * 1024 * 1024;
    // Requests in one batch; a bigger batch is refused whole with one error.
    static constexpr qsizetype kMaxBatchEntries = 256;
    // Request and answer bytes served in one turn of the event loop before the other
    // connections get theirs.
    static constexpr std::size_t kBytesPerTurn = 64 * 1024;

    // Whether all connections together hold more unsent answers than they may.
    using Crowded = std::function<bool()>;

    // Takes the open session over; its `ended` must call Ended(). `client` names whom the
    // connection counts against. The limits must outlive the connection.
    RpcConnection(ConnectionId id, WsSession* session, QString client, RpcDispatcher& dispatcher,
                  const RpcLimits& limits, Crowded crowded, QObject* parent);

    ConnectionId Id() const { return id_; }
    const QString& Client() const { return client_; }
    // Answers not yet handed to the kernel.
    qint64 UnsentBytes() const { return session_->BytesToWrite(); }
    std::size_t WaitingCount() const { return waiting_.size(); }

    // A message of the manager's own, outside the order of the answers: it goes out now,
    // while a request may still be running.
    void Notify(const QByteArray& message);
    // Ends the connection: nothing more is read or answered.
    void Close(ws::CloseCode code, const QString& reason);
    // The session has gone: nothing more is served.
    void Ended();

private:
    enum class Kind { Request, Binary, Refused };
    struct Waiting {
        QByteArray text;  // a refusal's: its answer, empty for a notification
        Kind kind;
        std::optional<QJsonArray> batch = std::nullopt;  // a batch's entries
        std::uint32_t calls = 1;                         // what it counts against the limits
    };

    void Receive(QByteArray text, bool binary);
    // Starts what waits, when the bounds on unsent answers allow.
    void Pump();
    // Requests received and not yet answered, refusals apart, each entry of a batch counted.
    std::size_t Calls() const { return queuedCalls_ + busyCalls_; }
    Waiting Admitted(Waiting entry);
    static QByteArray RefusalOf(const QByteArray& text, const QString& why);
    bool MayStart() const;
    bool PingAllowed();
    void Answer(const QByteArray& answer);

    const ConnectionId id_;
    WsSession* session_;
    const QString client_;
    RpcDispatcher& dispatcher_;
    const RpcLimits& limits_;
    Crowded crowded_;
    RequestBucket bucket_;
    std::deque<Waiting> waiting_;
    std::size_t waitingBytes_ = 0;
    std::size_t refusals_ = 0;     // among waiting_
    std::size_t queuedCalls_ = 0;  // the calls of the requests among waiting_
    std::size_t busyCalls_ = 0;    // the calls of the request being served
    bool busy_ = false;            // a request is being served
    bool pumping_ = false;
    bool yielded_ = false;         // its turn's share used; the next turn is asked for
    std::size_t turnAnswers_ = 0;  // answer bytes given in this turn of Pump      // inside Pump:
                                   // an answer given at once must not recurse
    bool ending_ = false;
};

}  // namespace kv5
