/*
 * Runs the server's side of one WebSocket from the event loop. Socket signals lead to
 * ScheduleRead, which queues a ReadSlice; its bytes go to the handshake first and, once that is
 * answered, to the frame reader, whose events Handle passes to the owner's handlers or answers
 * itself. state_ moves from Handshake through Open and Closing to Closed and decides what each
 * step may still do. Reading begins only with Start, and the end is reported through Finish.
 */
#include "ws_session.h"

#include <QPointer>
#include <QTimer>

#include "ws_frame_writer.h"

namespace kv5 {

// The addresses and ports are copied now because a QTcpSocket no longer reports them once it is
// disconnected.
WsSession::WsSession(QTcpSocket* socket, std::size_t maxMessageBytes, QObject* parent)
    : QObject(parent),
      socket_(socket),
      peer_(socket->peerAddress()),
      peerPort_(socket->peerPort()),
      local_(socket->localAddress()),
      localPort_(socket->localPort()),
      reader_(maxMessageBytes) {
    socket_->setParent(this);
    socket_->setReadBufferSize(kSocketBuffer);
}

void WsSession::Start(Gate gate, std::function<void()> ended) {
    gate_ = std::move(gate);
    ended_ = std::move(ended);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { ScheduleRead(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { Written(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { Finish(); });
    // A socket that dropped before the connects above will not signal it again, so the end is
    // reported from inside Start.
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        Finish();
        return;
    }
    // Bytes that came before the connect have had their readyRead already.
    ScheduleRead();
}

void WsSession::ScheduleRead() {
    if (readScheduled_ || state_ == State::Closed) {
        return;
    }
    readScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ReadSlice(); }, Qt::QueuedConnection);
}

void WsSession::ReadSlice() {
    readScheduled_ = false;
    if (state_ == State::Closed) {
        return;
    }
    // Nothing more is read while whole frames wait to be handled, so the reader holds a
    // slice and a frame under way at most.
    const QByteArray bytes = framesWaiting_ ? QByteArray() : socket_->read(kReadSlice);
    QPointer<WsSession> self(this);
    if (state_ == State::Handshake) {
        if (!ReadHandshake(bytes)) {
            return;
        }
    } else {
        framesWaiting_ = ReadFrames(bytes);
    }
    // readyRead does not come again for bytes already buffered, so the session queues its own next
    // turn: a full 256 KB socket buffer takes at least four turns of 64 KB.
    if (self != nullptr && state_ != State::Closed &&
        (framesWaiting_ || socket_->bytesAvailable() > 0)) {
        ScheduleRead();
    }
}

// False when the session has nothing more to read for now.
bool WsSession::ReadHandshake(const QByteArray& bytes) {
    switch (handshake_.Append(bytes)) {
        case WsHandshake::State::Incomplete:
            return true;
        case WsHandshake::State::Bad:
            Refuse(handshake_.Refusal());
            return false;
        case WsHandshake::State::Ready:
            break;
    }
    if (gate_.originAllowed && !gate_.originAllowed(handshake_.Origin())) {
        Refuse(WsHandshake::Forbidden());
        return false;
    }
    socket_->write(handshake_.Accepted());
    // Open comes before the callback so that SendText works inside it; the 101 answer is already
    // queued ahead of such frames.
    state_ = State::Open;
    QPointer<WsSession> self(this);
    if (gate_.opened) {
        gate_.opened();
    }
    if (self == nullptr || state_ == State::Closed) {
        return false;
    }
    framesWaiting_ = ReadFrames(handshake_.Rest());
    if (framesWaiting_ && self != nullptr) {
        ScheduleRead();
    }
    return self != nullptr;
}

// An HTTP answer, then the line closed once it has gone (or cut after the grace).
void WsSession::Refuse(const QByteArray& response) {
    state_ = State::Closing;
    socket_->write(response);
    // The disconnect below waits for the answer to be written, which a peer that does not read
    // could delay without end; the timer bounds that.
    ArmGrace();
    socket_->disconnectFromHost();
}

// True when frames may be left for the next turn.
bool WsSession::ReadFrames(const QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        reader_.Append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    QPointer<WsSession> self(this);
    // Closing does not stop the loop: after our own close, the peer's close frame must still be
    // found.
    for (int handled = 0; self != nullptr && state_ != State::Closed; ++handled) {
        // Reaching the limit returns true without looking for another frame. With exactly 64
        // frames buffered, the next turn takes no new bytes, finds nothing and returns false, and
        // the socket is read again in the turn after.
        if (handled == kFramesPerTurn) {
            return true;
        }
        std::optional<WsFrameReader::Event> event = reader_.Next();
        if (!event) {
            return false;
        }
        Handle(std::move(*event));
    }
    return false;
}

void WsSession::Handle(WsFrameReader::Event event) {
    using Kind = WsFrameReader::Kind;
    switch (event.kind) {
        case Kind::Text:
            if (state_ == State::Open && handlers_.text) {
                handlers_.text(std::move(event.payload));
            }
            break;
        case Kind::Binary:
            if (state_ == State::Open && handlers_.binary) {
                handlers_.binary();
            }
            break;
        case Kind::Ping:
            if (state_ == State::Open && (!handlers_.pingAllowed || handlers_.pingAllowed())) {
                Pong(event.payload);
            }
            break;
        case Kind::Pong:
            break;
        case Kind::Close:
            PeerClosed(event.code);
            break;
        case Kind::Failed:
            Close(event.code, event.why);
            break;
    }
}

// The peer's close: answered with its code when we have not said ours, and the line closed
// from our side, as the server's side should.
void WsSession::PeerClosed(ws::CloseCode code) {
    if (!closeSent_) {
        // 1005 may not travel in a frame, so a close without a code is answered with 1000.
        const ws::CloseCode echo = code == ws::CloseCode::NoStatus ? ws::CloseCode::Normal : code;
        socket_->write(WsFrameWriter::Close(echo, {}));
        closeSent_ = true;
        ArmGrace();
    }
    state_ = State::Closing;
    socket_->disconnectFromHost();
}

// Pings A, B and C arriving before A's pong has left give pongs for A and C; B's data is
// overwritten in nextPong_.
void WsSession::Pong(const QByteArray& payload) {
    if (pongInFlight_) {
        nextPong_ = payload;
        return;
    }
    pongInFlight_ = true;
    socket_->write(WsFrameWriter::Frame(ws::Opcode::Pong, payload));
}

void WsSession::Written() {
    // bytesWritten does not tell which frame has left, so only an empty queue proves the pong is
    // gone. Text queued behind it delays the next pong too.
    if (socket_->bytesToWrite() == 0) {
        pongInFlight_ = false;
        if (nextPong_ && state_ == State::Open) {
            const QByteArray payload = std::move(*nextPong_);
            nextPong_.reset();
            Pong(payload);
        }
    }
    if (handlers_.written) {
        handlers_.written();
    }
}

void WsSession::SendText(const QByteArray& utf8) {
    if (state_ != State::Open) {
        return;
    }
    socket_->write(WsFrameWriter::Frame(ws::Opcode::Text, utf8));
}

void WsSession::Close(ws::CloseCode code, const QString& reason) {
    if (state_ == State::Handshake) {
        Abort();
        return;
    }
    if (state_ != State::Open) {
        return;
    }
    // Set before the flush, which can emit bytesWritten at once: Written then sends no pong behind
    // the close frame.
    state_ = State::Closing;
    nextPong_.reset();
    socket_->write(WsFrameWriter::Close(code, reason));
    // Handed to the kernel now: a manager that is ending may not run its loop again, and
    // the peer must still learn why it was closed.
    socket_->flush();
    closeSent_ = true;
    ArmGrace();
}

void WsSession::ArmGrace() {
    QPointer<WsSession> self(this);
    // The timer is not stopped when the close succeeds: Abort returns at once on a Closed session,
    // and destroying this object cancels the timer.
    QTimer::singleShot(kCloseGraceMs, this, [self] {
        if (self != nullptr) {
            self->Abort();
        }
    });
}

void WsSession::Abort() {
    if (state_ == State::Closed) {
        return;
    }
    socket_->abort();
    Finish();
}

void WsSession::Finish() {
    if (state_ == State::Closed) {
        return;
    }
    state_ = State::Closed;
    nextPong_.reset();
    if (ended_) {
        // Moved to a local so that the function stays alive during the call even if it destroys
        // the session; no member is touched afterwards.
        std::function<void()> ended = std::move(ended_);
        ended_ = nullptr;
        ended();
    }
}

}  // namespace kv5
