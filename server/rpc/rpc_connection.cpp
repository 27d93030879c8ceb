#include "rpc_connection.h"

#include <QPointer>
#include <QTimer>

namespace kv5 {

RpcConnection::RpcConnection(ConnectionId id, QWebSocket* socket, RpcDispatcher& dispatcher,
                             ClosedHandler closed, QObject* parent)
    : QObject(parent),
      id_(id),
      socket_(socket),
      dispatcher_(dispatcher),
      closed_(std::move(closed)) {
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
    CloseSocket(*socket_, code, reason);
}

void RpcConnection::Receive(QByteArray text, bool binary) {
    if (ending_) {
        return;
    }
    if (waiting_.size() >= kMaxWaitingMessages ||
        waitingBytes_ + static_cast<std::size_t>(text.size()) > kMaxWaitingBytes) {
        Close(QWebSocketProtocol::CloseCodePolicyViolated,
              QStringLiteral("too many requests waiting"));
        return;
    }
    waitingBytes_ += static_cast<std::size_t>(text.size());
    waiting_.push_back({std::move(text), binary});
    Pump();
}

void RpcConnection::Pump() {
    if (pumping_) {
        return;
    }
    pumping_ = true;
    while (!busy_ && !ending_ && !waiting_.empty() && socket_->bytesToWrite() <= kMaxUnsentBytes) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingBytes_ -= static_cast<std::size_t>(next.text.size());
        busy_ = true;
        if (next.binary) {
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
    if (closed_) {
        ClosedHandler handler = std::move(closed_);
        closed_ = nullptr;
        handler(id_);
    }
}

}  // namespace kv5
