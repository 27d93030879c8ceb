#include "stranger_flood.h"

#include <memory>
#include <thread>
#include <vector>

#include "raw_ws_socket.h"

namespace kv5::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLook{20};

std::size_t CountCut(const std::vector<std::unique_ptr<RawWsSocket>>& sockets) {
    std::size_t cut = 0;
    for (const auto& socket : sockets) {
        cut += socket->PeerGone() ? 1 : 0;
    }
    return cut;
}

}  // namespace

void StrangerFlood::Run(std::uint16_t port, const std::string&, std::chrono::milliseconds length) {
    const Clock::time_point start = Clock::now();
    std::vector<std::unique_ptr<RawWsSocket>> sockets;
    for (std::size_t i = 0; i < connections_; ++i) {
        auto socket = std::make_unique<RawWsSocket>(port);
        if (socket->Valid()) {
            sockets.push_back(std::move(socket));
        }
    }
    opened_ = sockets.size();
    const Clock::time_point oneSecond = start + std::chrono::seconds(1);
    bool firstSecondCounted = false;
    while (Clock::now() - start < length) {
        std::this_thread::sleep_for(kLook);
        if (!firstSecondCounted && Clock::now() >= oneSecond) {
            cutInFirstSecond_ = CountCut(sockets);
            firstSecondCounted = true;
        }
    }
    for (const auto& socket : sockets) {
        if (socket->PeerGone()) {
            ++cutByEnd_;
        } else if (socket->Established()) {
            ++openAtEnd_;
        } else {
            ++waitingAtEnd_;
        }
    }
    lengthS_ = std::chrono::duration<double>(Clock::now() - start).count();
}

std::string StrangerFlood::Summary() const {
    return std::to_string(opened_) + " connections opened, no upgrade sent, held " +
           std::to_string(static_cast<int>(lengthS_ + 0.5)) + " s; the manager cut " +
           std::to_string(cutInFirstSecond_) + " within 1 s, " + std::to_string(cutByEnd_) +
           " by the end; " + std::to_string(openAtEnd_ + waitingAtEnd_) +
           " not cut by the end (open, or not yet taken from the kernel's listen queues)";
}

}  // namespace kv5::bench
