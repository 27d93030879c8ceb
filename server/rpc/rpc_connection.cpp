#include "rpc_connection.h"

#include <QPointer>
#include <QTimer>

#include <variant>

namespace kv5 {

RpcConnection::RpcConnection(ConnectionId id, QWebSocket* socket, RpcDispatcher& dispatcher,
                             const RpcLimits& limits, ClosedHandler closed, QObject* parent)
    : QObject(parent),
      id_(id),
      socket_(socket),
      dispatcher_(dispatcher),
      limits_(limits),
      closed_(std::move(closed)),
      peer_(socket->peerAddress()),
      bucket_(limits.requestRate, limits.requestBurst, limits.clock()) {
    socket_->setParent(this);
    connect(socket_, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { Receive(text.toUtf8(), false); });
    connect(socket_, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray&) { Receive({}, true); });
    connect(socket_, &QWebSocket::disconnected, this, [this] { Disconnected(); });
    connect(socket_, &QWebSocket::bytesWritten, this, [this] { Pump(); });
}

void RpcConnection::ApplyLimits(QWebSocket& socket) {
    socket.setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket.setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
}

void RpcConnection::CloseSocket(QWebSocket& socket, QWebSocketProtocol::CloseCode code,
                                const QString& reason) {
    QPointer<QWebSocket> guarded(&socket);
    QTimer::singleShot(kCloseGraceMs, &socket, [guarded] {
        if (guarded != nullptr) {
            guarded->abort();
        }
    });
    socket.close(code, reason);
}

void RpcConnection::Close(QWebSocketProtocol::CloseCode code, const QString& reason) {
    if (ending_) {
        return;
    }
    ending_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    refusals_ = 0;
    CloseSocket(*socket_, code, reason);
}

QByteArray RpcConnection::RefusalOf(const QByteArray& text, const QString& why) {
    const std::variant<RpcRequest, RpcFailure> parsed = JsonRpc::Parse(text);
    if (const RpcRequest* request = std::get_if<RpcRequest>(&parsed)) {
        return request->notification ? QByteArray()
                                     : JsonRpc::Error(request->id, RpcError::TooManyRequests, why);
    }
    return JsonRpc::Error(std::get<RpcFailure>(parsed).id, RpcError::TooManyRequests, why);
}

void RpcConnection::Receive(QByteArray text, bool binary) {
    if (ending_) {
        return;
    }
    Waiting entry{std::move(text), binary ? Kind::Binary : Kind::Request};
    // A refused request does not use up the rate, so that a client that backs off is
    // served again as soon as its rate allows.
    if (Calls() >= limits_.maxQueuedRequests) {
        entry = {RefusalOf(entry.text, QStringLiteral("too many requests waiting; %1 at most")
                                           .arg(limits_.maxQueuedRequests)),
                 Kind::Refused};
    } else if (limits_.requestRate != 0 && !bucket_.Take(limits_.clock())) {
        entry = {
            RefusalOf(
                entry.text,
                QStringLiteral("over the request rate of %1 a second").arg(limits_.requestRate)),
            Kind::Refused};
    }
    const bool refused = entry.kind == Kind::Refused;
    if ((refused && refusals_ >= kMaxRefusalsWaiting) ||
        waitingBytes_ + static_cast<std::size_t>(entry.text.size()) > kMaxWaitingBytes) {
        Close(QWebSocketProtocol::CloseCodePolicyViolated,
              QStringLiteral("too many requests waiting"));
        return;
    }
    waitingBytes_ += static_cast<std::size_t>(entry.text.size());
    refusals_ += refused ? 1 : 0;
    waiting_.push_back(std::move(entry));
    Pump();
}

void RpcConnection::Pump() {
    if (pumping_) {
        return;
    }
    pumping_ = true;
    const auto maxUnsent = static_cast<qint64>(limits_.maxUnsentBytes);
    while (!busy_ && !ending_ && !waiting_.empty() && socket_->bytesToWrite() <= maxUnsent) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingBytes_ -= static_cast<std::size_t>(next.text.size());
        busy_ = true;
        if (next.kind == Kind::Refused) {
            --refusals_;
            Answer(next.text);
            continue;
        }
        if (next.kind == Kind::Binary) {
            Answer(JsonRpc::Error(QJsonValue::Null, RpcError::InvalidRequest,
                                  QStringLiteral("requests are sent as text frames")));
            continue;
        }
        QPointer<RpcConnection> self(this);
        dispatcher_.Handle(id_, next.text, [self](const QByteArray& answer) {
            if (self != nullptr) {
                self->Answer(answer);
            }
        });
        if (self == nullptr) {
            return;
        }
    }
    pumping_ = false;
}

void RpcConnection::Answer(const QByteArray& answer) {
    busy_ = false;
    if (ending_) {
        return;
    }
    if (!answer.isEmpty()) {
        socket_->sendTextMessage(QString::fromUtf8(answer));
    }
    Pump();
}

void RpcConnection::Disconnected() {
    ending_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    refusals_ = 0;
    if (closed_) {
        ClosedHandler handler = std::move(closed_);
        closed_ = nullptr;
        handler(id_);
    }
}

}  // namespace kv5
