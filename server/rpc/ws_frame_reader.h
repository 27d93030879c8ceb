#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ws_protocol.h"

namespace kv5 {

// Takes the bytes a client sends after the upgrade and gives back what they mean, one
// event at a time: a whole message (fragments joined), a ping, a pong, a close, or the
// reason the stream cannot be read further.
//
// It reads as a server must: every client frame must be masked, no extension is agreed
// (so no RSV bit may be set), control frames are short and whole, a text message is UTF-8.
// A message longer than the bound is refused as soon as its length is known, before its
// bytes are kept. After a failure it gives nothing more: the connection is to be closed
// with the code the failure names.
class WsFrameReader {
public:
    enum class Kind { Text, Binary, Ping, Pong, Close, Failed };
    struct Event {
        Kind kind;
        // Text: the message; Ping, Pong: their data; Close: the reason given.
        QByteArray payload;
        // Close: the peer's code (NoStatus without one); Failed: the code to close with.
        ws::CloseCode code = ws::CloseCode::NoStatus;
        // Failed: why, for the close frame.
        QString why;
    };

    explicit WsFrameReader(std::size_t maxMessageBytes) : maxMessage_(maxMessageBytes) {}

    void Append(const char* data, std::size_t size);
    // The next event, or nothing until more bytes come.
    std::optional<Event> Next();
    // Bytes kept that do not make a whole frame yet.
    std::size_t Buffered() const { return static_cast<std::size_t>(buffer_.size()) - pos_; }

private:
    struct Header {
        bool fin;
        ws::Opcode opcode;
        std::uint64_t length;
        std::uint32_t mask;
        std::size_t size;  // of the header itself
    };
    enum class HeaderState { Incomplete, Ready, Bad };

    HeaderState ReadHeader(Header& h, Event& failure) const;
    std::optional<Event> Check(const Header& h) const;
    std::optional<Event> Take(const Header& h, QByteArray payload);
    std::optional<Event> EndMessage();
    static Event CloseEvent(const QByteArray& payload);
    Event Fail(ws::CloseCode code, const QString& why);

    const std::size_t maxMessage_;
    QByteArray buffer_;
    std::size_t pos_ = 0;
    QByteArray message_;
    std::optional<ws::Opcode> messageKind_;  // a fragmented message under way
    bool failed_ = false;
};

}  // namespace kv5
