#include "big_requests.h"

#include <poll.h>

#include <cstdio>

#include "raw_ws_socket.h"

namespace kv5::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBigPollMs = 10;

// A describe whose program id fills the message: the manager reads, checks and parses all
// of it, and answers with a short error quoting its first characters.
std::string BigRequest(std::size_t bytes) {
    const std::string head = R"({"jsonrpc":"2.0","id":9,"method":"describe","params":{"progid":")";
    const std::string tail = R"("}})";
    std::string text = head;
    text.append(bytes - head.size() - tail.size(), 'K');
    return text + tail;
}

}  // namespace

void BigRequests::Run(std::uint16_t port, const std::string& token,
                      std::chrono::milliseconds length) {
    RawWsSocket socket(port);
    upgraded_ = socket.Upgrade(token, RawWsSocket::kUpgradeBound);
    if (!upgraded_) {
        return;
    }
    const std::string frame = RawWsSocket::Frame(RawWsSocket::kText, BigRequest(messageBytes_));
    const Clock::time_point start = Clock::now();
    std::size_t queued = 0;
    while (Clock::now() - start < length) {
        if (MaySend(socket, frame.size(), queued)) {
            socket.Queue(frame);
            ++queued;
        }
        const bool open = socket.Flush();
        socket.Drain();
        answered_ = socket.TextFrames();
        if (!open || socket.PeerGone()) {
            closedByManager_ = true;
            break;
        }
        // Writable is waited for only with something to write: the loop must not spin.
        const short events = POLLIN | (socket.Pending() > 0 ? POLLOUT : 0);
        pollfd p{socket.Fd(), events, 0};
        ::poll(&p, 1, kBigPollMs);
    }
    sent_ = queued - (socket.Pending() + frame.size() - 1) / frame.size();
    lengthS_ = std::chrono::duration<double>(Clock::now() - start).count();
}

// Pipelined, one request waits here while the kernel takes the one before: no pause
// between them.
bool BigRequests::MaySend(const RawWsSocket& socket, std::size_t frameBytes,
                          std::size_t queued) const {
    return pipelined_ ? socket.Pending() < frameBytes : socket.TextFrames() == queued;
}

std::string BigRequests::Summary() const {
    if (!upgraded_) {
        return "the upgrade was not answered";
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu requests of %zu bytes sent back to back, %s, in %.1f s (%.0f MB/s), %zu "
                  "answered%s",
                  sent_, messageBytes_, pipelined_ ? "pipelined" : "each after the last answer",
                  lengthS_,
                  lengthS_ > 0 ? static_cast<double>(sent_ * messageBytes_) / lengthS_ / 1e6 : 0.0,
                  answered_, closedByManager_ ? "; the manager closed the connection" : "");
    return text;
}

}  // namespace kv5::bench
