/*
 * Floods one upgraded WebSocket connection with pings for a given time, then checks whether the
 * connection is still served by sending a single request and waiting for a text frame. The flood
 * phase never drains the socket; reading starts only with that request. Both phases run on the
 * caller's thread and leave their results in members that Summary turns into one line of text.
 */
#include "ping_flood.h"

#include <poll.h>

#include <cstdio>

#include "raw_ws_socket.h"

namespace kv5::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPingsAChunk = 4096;
constexpr int kPingPollMs = 20;
// Past the flood's own length: the manager may still have pings to read when it ends.
constexpr std::chrono::seconds kAnswerBound{10};

void WaitWritable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, kPingPollMs);
}

}  // namespace

void PingFlood::Run(std::uint16_t port, const std::string& token,
                    std::chrono::milliseconds length) {
    RawWsSocket socket(port);
    upgraded_ = socket.Upgrade(token, RawWsSocket::kUpgradeBound);
    if (!upgraded_) {
        return;
    }
    const Clock::time_point start = Clock::now();
    Flood(socket, start + length);
    floodS_ = std::chrono::duration<double>(Clock::now() - start).count();
    // The bound counts from the flood's end, so a long flood takes nothing from the time allowed
    // for the answer.
    AskOnce(socket, Clock::now() + kAnswerBound);
}

void PingFlood::Flood(RawWsSocket& socket, Clock::time_point deadline) {
    const std::string ping = RawWsSocket::Frame(RawWsSocket::kPing, "ping");
    std::string chunk;
    for (std::size_t i = 0; i < kPingsAChunk; ++i) {
        chunk += ping;
    }
    std::size_t queued = 0;
    while (Clock::now() < deadline) {
        // Refilling only an empty queue keeps at most one chunk waiting here, however slowly the
        // peer reads.
        if (socket.Pending() == 0) {
            socket.Queue(chunk);
            queued += kPingsAChunk;
        }
        if (!socket.Flush()) {
            closedByManager_ = true;
            break;
        }
        // The division rounds down, so a partly written ping counts as sent: with 10-byte frames,
        // 4096 queued and 25 bytes pending, 2 are taken off and 4094 remain.
        sent_ = queued - socket.Pending() / ping.size();
        WaitWritable(socket.Fd());
    }
}

void PingFlood::AskOnce(RawWsSocket& socket, Clock::time_point deadline) {
    socket.Queue(RawWsSocket::Frame(
        RawWsSocket::kText,
        R"({"jsonrpc":"2.0","id":1,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}})"));
    // Pongs the manager kept for us come before it and after it; any text frame is the
    // answer, whatever it says (over the rate, most likely), and means the connection is
    // still served.
    while (Clock::now() < deadline && socket.Flush()) {
        pollfd p{socket.Fd(), POLLIN, 0};
        ::poll(&p, 1, kPingPollMs);
        socket.Drain();
        // Checked before PeerGone, so an answer that arrived just before the connection closed
        // still counts.
        if (socket.TextFrames() > 0) {
            answeredAfter_ = true;
            return;
        }
        if (socket.PeerGone()) {
            closedByManager_ = true;
            return;
        }
    }
}

std::string PingFlood::Summary() const {
    if (!upgraded_) {
        return "the upgrade was not answered";
    }
    char text[256];
    std::snprintf(text, sizeof text, "%zu pings sent in %.1f s (%.0f k/s), no pong read; %s", sent_,
                  floodS_, floodS_ > 0 ? static_cast<double>(sent_) / floodS_ / 1000 : 0.0,
                  closedByManager_ ? "the manager closed the connection"
                  : answeredAfter_ ? "a request after the flood was answered"
                                   : "a request after the flood was not answered");
    return text;
}

}  // namespace kv5::bench
