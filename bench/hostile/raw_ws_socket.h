#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv5::bench {

// A WebSocket client on a bare non-blocking loopback socket, for what a client library
// never does: open a connection and send nothing, flood pings, send requests and never read
// the answers. Frames are built here (masked, any length) so that an attacker can build one
// and send its bytes again and again.
class RawWsSocket {
public:
    static constexpr std::uint8_t kText = 0x1;
    static constexpr std::uint8_t kPing = 0x9;
    // A loopback upgrade takes milliseconds; the manager gives strangers 5 s.
    static constexpr std::chrono::milliseconds kUpgradeBound{5000};

    // Connects to 127.0.0.1:port without waiting for the connection to complete. A small
    // receive buffer makes a client that does not read stall the server's writes soon.
    RawWsSocket(std::uint16_t port, int receiveBuffer = 0);
    ~RawWsSocket();
    RawWsSocket(const RawWsSocket&) = delete;
    RawWsSocket& operator=(const RawWsSocket&) = delete;

    int Fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

    // Sends the upgrade with the token and waits, within the bound, for the server's
    // "101 Switching Protocols". False when it did not come.
    bool Upgrade(const std::string& token, std::chrono::milliseconds bound);

    // One masked frame of the given opcode and payload, ready to be sent.
    static std::string Frame(std::uint8_t opcode, std::string_view payload);

    // Adds bytes to what is to be sent.
    void Queue(std::string_view bytes);
    std::size_t Pending() const { return pending_.size() - sentOffset_; }
    // Writes what the socket takes now. False once the connection is gone.
    bool Flush();

    // Reads what has arrived (never blocking) and gives the number of whole frames it
    // completed. The server's frames are unmasked.
    int Drain();
    // Text frames (answers) among all Drain has read.
    std::size_t TextFrames() const { return textFrames_; }

    // Whether the server closed or cut the connection (its FIN, or a reset), without
    // reading what waits unread.
    bool PeerGone() const;
    // Whether the TCP connection is established (a connect still retried because the
    // server's listen queue was full is not).
    bool Established() const;

private:
    std::size_t WholeFrame() const;

    int fd_ = -1;
    bool gone_ = false;
    std::size_t textFrames_ = 0;
    // What was sent of pending_ is dropped when more is queued, not at every send, so that
    // sending a large queue does not copy what follows it again and again.
    std::string pending_;
    std::size_t sentOffset_ = 0;
    std::string received_;
};

}  // namespace kv5::bench
