#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>

namespace kv5::test {

// A WebSocket client on a bare non-blocking socket, for what a well-behaved client library
// never does: it sends requests and does not read the answers until told to, sends pings by
// the thousand, frames unmasked, or never upgrades at all. Its receive buffer is made small,
// so that the server soon finds it cannot hand its answers over.
class RawWsClient {
public:
    struct Options {
        std::string token;
        bool upgrade = true;                // false: a stranger that never asks
        std::uint32_t source = INADDR_ANY;  // the loopback address to come from
    };
    struct Frame {
        int opcode;
        bool masked;
        std::string payload;
    };

    RawWsClient(std::uint16_t port, const std::string& token) : RawWsClient(port, Options{token}) {}
    RawWsClient(std::uint16_t port, const Options& options) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (options.source != INADDR_ANY) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(options.source);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (options.upgrade) {
            pending_ = UpgradeRequest(options.token);
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        Flush();
    }

    static std::string UpgradeRequest(const std::string& token) {
        return "GET /?token=" + token +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n";
    }
    // One frame as a client would send it (the payload under 64 KiB).
    static std::string FrameOf(int opcode, const std::string& payload, bool masked = true) {
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        std::string frame;
        frame.push_back(static_cast<char>(0x80 | opcode));
        const char maskBit = masked ? static_cast<char>(0x80) : 0;
        if (payload.size() < 126) {
            frame.push_back(static_cast<char>(maskBit | static_cast<char>(payload.size())));
        } else {
            frame.push_back(static_cast<char>(maskBit | 126));
            frame.push_back(static_cast<char>(payload.size() >> 8));
            frame.push_back(static_cast<char>(payload.size() & 0xFF));
        }
        if (masked) {
            frame.append(reinterpret_cast<const char*>(mask), 4);
        }
        for (std::size_t i = 0; i < payload.size(); ++i) {
            frame.push_back(masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i]);
        }
        return frame;
    }
    ~RawWsClient() { ::close(fd_); }
    RawWsClient(const RawWsClient&) = delete;
    RawWsClient& operator=(const RawWsClient&) = delete;

    bool Connected() const { return connected_; }

    // Queues one masked text frame (the payload under 64 KiB).
    void QueueText(const std::string& payload) { pending_ += FrameOf(0x1, payload); }
    void QueueFrame(int opcode, const std::string& payload, bool masked = true) {
        pending_ += FrameOf(opcode, payload, masked);
    }
    // Whether the server has closed the line (what it sent before is still read).
    bool PeerClosed() {
        ReadFrames();
        return closed_;
    }
    // The frames read so far, oldest first.
    std::deque<Frame>& Frames() { return frames_; }
    // Writes what the socket takes now; true while something is still queued.
    bool Flush() {
        while (!pending_.empty()) {
            const ssize_t n = ::send(fd_, pending_.data(), pending_.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    return true;
                }
                pending_.clear();
                return false;
            }
            pending_.erase(0, static_cast<std::size_t>(n));
        }
        return false;
    }

    // Reads what has arrived; the number of whole frames it completed (the server's frames
    // are unmasked and never fragmented).
    int ReadFrames() {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            closed_ = true;
        }
        if (!upgraded_) {
            const std::size_t end = received_.find("\r\n\r\n");
            if (end == std::string::npos) {
                return 0;
            }
            received_.erase(0, end + 4);
            upgraded_ = true;
        }
        int frames = 0;
        while (const std::size_t size = WholeFrame()) {
            const auto first = static_cast<unsigned char>(received_[0]);
            const auto second = static_cast<unsigned char>(received_[1]);
            const std::size_t header = size - PayloadSize();
            frames_.push_back(
                {first & 0x0F, (second & 0x80) != 0, received_.substr(header, size - header)});
            received_.erase(0, size);
            ++frames;
        }
        return frames;
    }

private:
    // The payload length of the first frame, whose header has arrived.
    std::size_t PayloadSize() const {
        const auto byte = [this](std::size_t i) {
            return static_cast<unsigned char>(received_[i]);
        };
        std::uint64_t length = byte(1) & 0x7F;
        const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extra != 0) {
            length = 0;
            for (std::size_t i = 0; i < extra; ++i) {
                length = (length << 8) | byte(2 + i);
            }
        }
        return static_cast<std::size_t>(length);
    }
    // The size of the first frame when it has all arrived, else 0.
    std::size_t WholeFrame() const {
        if (received_.size() < 2) {
            return 0;
        }
        const auto byte = [this](std::size_t i) {
            return static_cast<unsigned char>(received_[i]);
        };
        std::uint64_t length = byte(1) & 0x7F;
        std::size_t header = 2;
        const std::size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extra != 0) {
            if (received_.size() < 2 + extra) {
                return 0;
            }
            length = 0;
            for (std::size_t i = 0; i < extra; ++i) {
                length = (length << 8) | byte(2 + i);
            }
            header += extra;
        }
        return received_.size() >= header + length ? header + length : 0;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool upgraded_ = false;
    bool closed_ = false;
    std::deque<Frame> frames_;
    std::string pending_;
    std::string received_;
};

}  // namespace kv5::test
