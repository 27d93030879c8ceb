#include "rpc_connection.h"

#include <QPointer>

#include <variant>

namespace kv5 {

RpcConnection::RpcConnection(ConnectionId id, WsSession* session, QString client,
                             RpcDispatcher& dispatcher, const RpcLimits& limits, Crowded crowded,
                             QObject* parent)
    : QObject(parent),
      id_(id),
      session_(session),
      client_(std::move(client)),
      dispatcher_(dispatcher),
      limits_(limits),
      crowded_(std::move(crowded)),
      bucket_(limits.requestRate, limits.requestBurst, limits.clock()) {
    session_->setParent(this);
    session_->Serve({
        .text = [this](QByteArray text) { Receive(std::move(text), false); },
        .binary = [this] { Receive({}, true); },
        .pingAllowed = [this] { return PingAllowed(); },
        .written = [this] { Pump(); },
    });
}

void RpcConnection::Close(ws::CloseCode code, const QString& reason) {
    if (ending_) {
        return;
    }
    ending_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    refusals_ = 0;
    session_->Close(code, reason);
}

// A ping over the rate is not answered; it does not close the connection.
bool RpcConnection::PingAllowed() {
    return limits_.requestRate == 0 || bucket_.Take(limits_.clock());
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
        Close(ws::CloseCode::PolicyViolated, QStringLiteral("too many requests waiting"));
        return;
    }
    waitingBytes_ += static_cast<std::size_t>(entry.text.size());
    refusals_ += refused ? 1 : 0;
    waiting_.push_back(std::move(entry));
    Pump();
}

void RpcConnection::Pump() {
    // Once a turn's share is used, every other reason to serve (a request read, bytes
    // written) waits for the turn already asked for.
    if (pumping_ || yielded_) {
        return;
    }
    pumping_ = true;
    std::size_t served = 0;
    turnAnswers_ = 0;
    while (!busy_ && !ending_ && !waiting_.empty() && MayStart()) {
        if (served + turnAnswers_ >= kBytesPerTurn) {
            // Requests answered at once would otherwise be served back to back for as long
            // as they come: the rest wait for the next turn of the loop, after the others.
            pumping_ = false;
            yielded_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    yielded_ = false;
                    Pump();
                },
                Qt::QueuedConnection);
            return;
        }
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        waitingBytes_ -= static_cast<std::size_t>(next.text.size());
        served += static_cast<std::size_t>(next.text.size());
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

bool RpcConnection::MayStart() const {
    const qint64 unsent = session_->BytesToWrite();
    if (unsent > static_cast<qint64>(limits_.maxUnsentBytes)) {
        return false;
    }
    return unsent == 0 || !crowded_ || !crowded_();
}

void RpcConnection::Answer(const QByteArray& answer) {
    busy_ = false;
    if (ending_) {
        return;
    }
    if (!answer.isEmpty()) {
        session_->SendText(answer);
        turnAnswers_ += static_cast<std::size_t>(answer.size());
    }
    Pump();
}

void RpcConnection::Ended() {
    ending_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    refusals_ = 0;
}

}  // namespace kv5
