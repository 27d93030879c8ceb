/*
 * Queues one client's requests and serves them one at a time, in order. Receive lets a message
 * wait or puts a refusal in its place, Pump hands the front of the queue to the dispatcher, and
 * Answer sends the reply and pumps again. Refusals wait in the same queue, so answers leave in the
 * order of the requests. Pump is entered from several callbacks; busy_, pumping_ and yielded_ keep
 * it to one request and one loop at a time. Once ending_ is set, requests and answers are dropped.
 */
#include "rpc_connection.h"

#include <QPointer>

#include <algorithm>

#include "rpc_batch.h"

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
    // The session becomes a child of this object and is deleted with it; its callbacks hold a
    // plain pointer to this.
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
    // Set before the session is told, so a callback it makes while closing finds the connection
    // ending. A call still running is left alone, and Answer drops its reply.
    ending_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    refusals_ = 0;
    queuedCalls_ = 0;
    session_->Close(code, reason);
}

// A ping over the rate is not answered; it does not close the connection.
bool RpcConnection::PingAllowed() {
    // Pings draw on the same bucket as requests, so a flood of them also uses up the request rate.
    return limits_.requestRate == 0 || bucket_.Take(limits_.clock());
}

// Keeps the request's id, so that the client can tell which one was refused. A batch is not one
// request to Parse, so its refusal has a null id; a refused notification gives an empty text,
// which Answer does not send.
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
    if (!binary) {
        if (std::optional<QJsonArray> entries = JsonRpc::Batch(entry.text)) {
            // An empty batch counts as one call, since it too is answered, with an error.
            entry.calls = static_cast<std::uint32_t>(std::max<qsizetype>(1, entries->size()));
            entry.batch = std::move(entries);
        }
    }
    entry = Admitted(std::move(entry));
    const bool refused = entry.kind == Kind::Refused;
    // Refusals do not count as queued calls, so they need a bound of their own. The bytes are
    // those of the entry as it will wait: for a refused request, its refusal and not the original
    // text.
    if ((refused && refusals_ >= kMaxRefusalsWaiting) ||
        waitingBytes_ + static_cast<std::size_t>(entry.text.size()) > kMaxWaitingBytes) {
        Close(ws::CloseCode::PolicyViolated, QStringLiteral("too many requests waiting"));
        return;
    }
    waitingBytes_ += static_cast<std::size_t>(entry.text.size());
    // Pump takes the same amounts off again, by the same split between refused and other entries,
    // so the two places must change together.
    refusals_ += refused ? 1 : 0;
    queuedCalls_ += refused ? 0 : entry.calls;
    waiting_.push_back(std::move(entry));
    Pump();
}

// The entry as it may wait: itself, or the refusal that takes its place. A batch counts each
// of its requests against the queue and the rate, and is refused whole. A refused request
// does not use up the rate, so that a client that backs off is served again as soon as its
// rate allows.
RpcConnection::Waiting RpcConnection::Admitted(Waiting entry) {
    if (entry.batch && entry.batch->size() > kMaxBatchEntries) {
        return {JsonRpc::Error(QJsonValue::Null, RpcError::InvalidRequest,
                               QStringLiteral("a batch holds %1 requests at most; this one %2")
                                   .arg(kMaxBatchEntries)
                                   .arg(entry.batch->size())),
                Kind::Refused};
    }
    // A batch goes in whole or not at all: with Calls() at 30 and a limit of 32, a batch of 5
    // makes 35 and is refused.
    if (Calls() + entry.calls > limits_.maxQueuedRequests) {
        return {RefusalOf(entry.text, QStringLiteral("too many requests waiting; %1 at most")
                                          .arg(limits_.maxQueuedRequests)),
                Kind::Refused};
    }
    // Asked last because Take spends tokens, and an entry refused above must cost none. The bucket
    // never holds more than its burst, so a batch with more entries than that is refused however
    // long the client waits.
    if (limits_.requestRate != 0 && !bucket_.Take(limits_.clock(), entry.calls)) {
        return {
            RefusalOf(
                entry.text,
                QStringLiteral("over the request rate of %1 a second").arg(limits_.requestRate)),
            Kind::Refused};
    }
    return entry;
}

void RpcConnection::Pump() {
    // Once a turn's share is used, every other reason to serve (a request read, bytes
    // written) waits for the turn already asked for.
    if (pumping_ || yielded_) {
        return;
    }
    // An answer given at once calls Pump from inside the loop below; the flag makes that inner
    // call return, and the loop goes on instead of nesting.
    pumping_ = true;
    std::size_t served = 0;
    turnAnswers_ = 0;
    while (!busy_ && !ending_ && !waiting_.empty() && MayStart()) {
        // Counts the texts taken and the answers sent in this turn. It is checked before an entry
        // is taken, so the last one may carry the turn past its share.
        if (served + turnAnswers_ >= kBytesPerTurn) {
            // Requests answered at once would otherwise be served back to back for as long
            // as they come: the rest wait for the next turn of the loop, after the others.
            pumping_ = false;
            yielded_ = true;
            // Queued with this as its context, so Qt drops the call if the connection is destroyed
            // first.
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
        // Set before the entry is served, because Answer may run before the serving call returns.
        // If the answer comes later, the flag ends the loop, and Answer starts it again.
        busy_ = true;
        if (next.kind == Kind::Refused) {
            --refusals_;
            Answer(next.text);
            continue;
        }
        queuedCalls_ -= next.calls;
        // The calls move from the queued count to the running one, which Answer sets back to 0.
        busyCalls_ = next.calls;
        if (next.kind == Kind::Binary) {
            Answer(JsonRpc::Error(QJsonValue::Null, RpcError::InvalidRequest,
                                  QStringLiteral("requests are sent as text frames")));
            continue;
        }
        // Serving may destroy this connection, and a reply may come after it has gone; the guarded
        // pointer turns null in both cases.
        QPointer<RpcConnection> self(this);
        const RpcDispatcher::Reply reply = [self](const QByteArray& answer) {
            if (self != nullptr) {
                self->Answer(answer);
            }
        };
        if (next.batch) {
            RpcBatch::Run(
                std::move(*next.batch),
                [self](const QJsonValue& entry, RpcBatch::Reply entryReply) {
                    // With the connection gone the entry's reply is dropped uncalled, which frees
                    // the batch.
                    if (self != nullptr) {
                        self->dispatcher_.HandleEntry(self->id_, entry, std::move(entryReply));
                    }
                },
                reply);
        } else {
            dispatcher_.Handle(id_, next.text, reply);
        }
        // No member may be touched any more, not even to reset pumping_.
        if (self == nullptr) {
            return;
        }
    }
    pumping_ = false;
}

bool RpcConnection::MayStart() const {
    const qint64 unsent = session_->BytesToWrite();
    // Too much unsent output holds back the next request; the session's written callback pumps
    // again.
    if (unsent > static_cast<qint64>(limits_.maxUnsentBytes)) {
        return false;
    }
    // The crowded check counts only while bytes are unsent, when a written callback is still to
    // come. With nothing unsent, no such callback might follow to start a held queue again.
    return unsent == 0 || !crowded_ || !crowded_();
}

void RpcConnection::Answer(const QByteArray& answer) {
    // Cleared even when the connection is ending, as the call is over either way.
    busy_ = false;
    busyCalls_ = 0;
    if (ending_) {
        return;
    }
    if (!answer.isEmpty()) {
        session_->SendText(answer);
        turnAnswers_ += static_cast<std::size_t>(answer.size());
    }
    Pump();
}

// Goes straight to the session, past the queue and the limit on unsent bytes, so a notification
// may arrive between a request and its answer.
void RpcConnection::Notify(const QByteArray& message) {
    if (!ending_) {
        session_->SendText(message);
    }
}

// Clears the same state as Close but makes no call to the session. A reply that still comes is
// dropped by Answer.
void RpcConnection::Ended() {
    ending_ = true;
    waiting_.clear();
    waitingBytes_ = 0;
    refusals_ = 0;
    queuedCalls_ = 0;
}

}  // namespace kv5
