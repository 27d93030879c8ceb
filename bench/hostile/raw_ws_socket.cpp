#include "raw_ws_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kv5::bench {

namespace {

constexpr std::uint8_t kFin = 0x80;
constexpr std::uint8_t kMasked = 0x80;
constexpr std::uint8_t kOpcodeBits = 0x0F;
constexpr std::size_t kShortMax = 125;
constexpr std::size_t kLength16Max = 0xFFFF;
constexpr std::array<unsigned char, 4> kMask = {0x37, 0xA1, 0x5C, 0xE2};
constexpr std::size_t kReadChunk = 64 * 1024;

void AppendBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

RawWsSocket::RawWsSocket(std::uint16_t port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        return;
    }
    if (receiveBuffer > 0) {
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawWsSocket::~RawWsSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawWsSocket::Upgrade(const std::string& token, std::chrono::milliseconds bound) {
    Queue(
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
        "Authorization: Bearer " +
        token + "\r\n\r\n");
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string head;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Flush()) {
            return false;
        }
        pollfd p{fd_, static_cast<short>(POLLIN | (Pending() == 0 ? 0 : POLLOUT)), 0};
        ::poll(&p, 1, 10);
        char c = 0;
        // Byte by byte, so that no frame after the head is taken with it.
        while (::recv(fd_, &c, 1, MSG_DONTWAIT) == 1) {
            head.push_back(c);
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
                return head.rfind("HTTP/1.1 101", 0) == 0;
            }
        }
    }
    return false;
}

std::string RawWsSocket::Frame(std::uint8_t opcode, std::string_view payload) {
    std::string frame;
    frame.reserve(payload.size() + 14);
    frame.push_back(static_cast<char>(kFin | opcode));
    const std::uint64_t size = payload.size();
    if (size <= kShortMax) {
        frame.push_back(static_cast<char>(kMasked | size));
    } else if (size <= kLength16Max) {
        frame.push_back(static_cast<char>(kMasked | 126));
        AppendBigEndian(frame, size, 2);
    } else {
        frame.push_back(static_cast<char>(kMasked | 127));
        AppendBigEndian(frame, size, 8);
    }
    frame.append(reinterpret_cast<const char*>(kMask.data()), kMask.size());
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame.push_back(static_cast<char>(payload[i] ^ kMask[i % kMask.size()]));
    }
    return frame;
}

void RawWsSocket::Queue(std::string_view bytes) {
    // Compacted when what was sent outweighs what is left: a copy now and then, never one
    // a send.
    if (sentOffset_ > pending_.size() / 2) {
        pending_.erase(0, sentOffset_);
        sentOffset_ = 0;
    }
    pending_.append(bytes);
}

bool RawWsSocket::Flush() {
    while (!gone_ && Pending() > 0) {
        const ssize_t n = ::send(fd_, pending_.data() + sentOffset_, Pending(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN)) {
            return true;
        }
        if (n <= 0) {
            gone_ = true;
            pending_.clear();
            sentOffset_ = 0;
            break;
        }
        sentOffset_ += static_cast<std::size_t>(n);
    }
    return !gone_;
}

int RawWsSocket::Drain() {
    std::array<char, kReadChunk> buffer{};
    ssize_t n = 0;
    while ((n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0) {
        received_.append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (n == 0) {
        gone_ = true;
    }
    int frames = 0;
    while (const std::size_t size = WholeFrame()) {
        textFrames_ += (received_[0] & kOpcodeBits) == kText ? 1 : 0;
        received_.erase(0, size);
        ++frames;
    }
    return frames;
}

bool RawWsSocket::PeerGone() const {
    if (gone_) {
        return true;
    }
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool RawWsSocket::Established() const {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    return ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

// The size of the first frame when it has all arrived, else 0.
std::size_t RawWsSocket::WholeFrame() const {
    if (received_.size() < 2) {
        return 0;
    }
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(received_[i]); };
    std::uint64_t length = byte(1) & 0x7F;
    const std::size_t extra = length == 126 ? 2 : (length == 127 ? 8 : 0);
    if (received_.size() < 2 + extra) {
        return 0;
    }
    if (extra != 0) {
        length = 0;
        for (std::size_t i = 0; i < extra; ++i) {
            length = (length << 8) | byte(2 + i);
        }
    }
    const std::size_t whole = 2 + extra + length;
    return received_.size() >= whole ? whole : 0;
}

}  // namespace kv5::bench
