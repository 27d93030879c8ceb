#include "slow_readers.h"

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "raw_ws_socket.h"

namespace kv5::bench {

namespace {

using Clock = std::chrono::steady_clock;
// Small enough that the manager soon finds the kernel will take no more of its answers.
constexpr int kReceiveBuffer = 4096;
constexpr std::chrono::milliseconds kTick{10};

struct Reader {
    std::unique_ptr<RawWsSocket> socket;
    std::size_t queued = 0;
};

}  // namespace

void SlowReaders::Run(std::uint16_t port, const std::string& token,
                      std::chrono::milliseconds length) {
    const std::string request = RawWsSocket::Frame(
        RawWsSocket::kText,
        R"({"jsonrpc":"2.0","id":7,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}})");
    std::vector<Reader> readers;
    for (std::size_t i = 0; i < readers_; ++i) {
        auto socket = std::make_unique<RawWsSocket>(port, kReceiveBuffer);
        if (socket->Upgrade(token, RawWsSocket::kUpgradeBound)) {
            readers.push_back({std::move(socket), 0});
        }
    }
    upgraded_ = readers.size();
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < length) {
        std::this_thread::sleep_for(kTick);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<std::size_t>(elapsed * rate_);
        for (Reader& r : readers) {
            for (; r.queued < due; ++r.queued) {
                r.socket->Queue(request);
            }
            r.socket->Flush();
        }
    }
    for (Reader& r : readers) {
        sent_ += r.queued - (r.socket->Pending() + request.size() - 1) / request.size();
        closed_ += r.socket->PeerGone() ? 1 : 0;
    }
    lengthS_ = std::chrono::duration<double>(Clock::now() - start).count();
}

std::string SlowReaders::Summary() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu of %zu readers let in; %zu describe requests sent in %.1f s (%.0f a "
                  "second each), no answer read; the manager closed %zu of them",
                  upgraded_, readers_, sent_, lengthS_, rate_, closed_);
    return text;
}

}  // namespace kv5::bench
