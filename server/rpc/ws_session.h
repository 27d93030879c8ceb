#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <cstddef>
#include <functional>
#include <optional>

#include "ws_frame_reader.h"
#include "ws_handshake.h"
#include "ws_protocol.h"

namespace kv5 {

// One accepted TCP (or TLS) socket speaking WebSocket as a server: the upgrade, then
// messages both ways, pings answered, and the closing handshake.
//
// It reads in slices of kReadSlice bytes, and handles at most kFramesPerTurn frames, before
// it goes back to the event loop, so a client that sends a large message, or many small
// ones, takes its turn with the others instead of holding the loop until its bytes are read. The
// socket's own buffer is bounded too, so a client that sends faster than we read is held back by
// TCP rather than by our memory.
//
// Pings are answered with at most one pong waiting to be sent: while one waits, a newer
// ping's data replaces the one to send next, and pings the owner does not allow (over its
// rate) get none. A client that floods pings without reading costs two small frames.
// Lives on the main thread, like its socket.
class WsSession : public QObject {
public:
    static constexpr qint64 kReadSlice = 64 * 1024;
    static constexpr qint64 kSocketBuffer = 256 * 1024;
    // Frames taken apart in one turn: a flood of tiny frames (pings) gets no more of the
    // loop than a slice of large ones.
    static constexpr int kFramesPerTurn = 64;
    // How long a peer has to answer our close, or to take our last bytes, before the line
    // is cut.
    static constexpr int kCloseGraceMs = 3000;

    enum class State { Handshake, Open, Closing, Closed };

    // What decides whether the upgrade is answered, and what is told of it.
    struct Gate {
        // A page's origin (empty for a program that sends none): false answers 403.
        std::function<bool(const QString& origin)> originAllowed;
        // The WebSocket is open; Request() and Origin() tell what was asked.
        std::function<void()> opened;
    };
    // What is told once the WebSocket is open.
    struct Handlers {
        std::function<void(QByteArray text)> text;
        std::function<void()> binary;
        // Whether a ping may be answered (it counts against the client's rate).
        std::function<bool()> pingAllowed;
        // Bytes left for the peer.
        std::function<void()> written;
    };

    // Takes the socket over; it must be connected (for TLS, encryption may still be under
    // way). maxMessageBytes bounds a message; a longer one closes with 1009.
    WsSession(QTcpSocket* socket, std::size_t maxMessageBytes, QObject* parent);

    // Starts reading. `ended` is called once, when the socket has gone, however it went.
    void Start(Gate gate, std::function<void()> ended);
    // Who is told of messages from now on.
    void Serve(Handlers handlers) { handlers_ = std::move(handlers); }
    // Who is told when the socket has gone, from now on.
    void OnEnded(std::function<void()> ended) { ended_ = std::move(ended); }

    State CurrentState() const { return state_; }
    const QNetworkRequest& Request() const { return handshake_.Request(); }
    const QString& Origin() const { return handshake_.Origin(); }
    QHostAddress PeerAddress() const { return peer_; }
    quint16 PeerPort() const { return peerPort_; }
    QHostAddress LocalAddress() const { return local_; }
    quint16 LocalPort() const { return localPort_; }
    // Bytes written and not yet taken by the kernel.
    qint64 BytesToWrite() const { return socket_->bytesToWrite(); }

    void SendText(const QByteArray& utf8);
    // Says the code and reason to the peer and waits kCloseGraceMs for its close before
    // cutting the line. Before the upgrade, cuts it at once.
    void Close(ws::CloseCode code, const QString& reason);
    // Cuts the line now.
    void Abort();

private:
    void ScheduleRead();
    void ReadSlice();
    bool ReadHandshake(const QByteArray& bytes);
    void Refuse(const QByteArray& response);
    bool ReadFrames(const QByteArray& bytes);
    void Handle(WsFrameReader::Event event);
    void PeerClosed(ws::CloseCode code);
    void Pong(const QByteArray& payload);
    void Written();
    void Finish();
    void ArmGrace();

    QTcpSocket* socket_;
    const QHostAddress peer_;
    const quint16 peerPort_;
    const QHostAddress local_;
    const quint16 localPort_;
    WsHandshake handshake_;
    WsFrameReader reader_;
    Gate gate_;
    Handlers handlers_;
    std::function<void()> ended_;
    State state_ = State::Handshake;
    bool readScheduled_ = false;
    bool framesWaiting_ = false;  // whole frames left for the next turn
    bool closeSent_ = false;
    bool pongInFlight_ = false;
    std::optional<QByteArray> nextPong_;
};

}  // namespace kv5
