// The receive path of a serial line: whatever bytes arrive, in whatever reads the line
// delivers them, are decoded in the receive buffer and queued in the port's message ring.
//
// Beyond the sanitizers it checks what the engine relies on: every message handed on is
// non-empty and no longer than kMaxReceivedText, the ring gives back exactly the texts it
// accepted, in order, and how the bytes were split into reads changes nothing.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frame_codec.h"
#include "message_container.h"
#include "receive_buffer.h"

namespace {

struct Received {
    std::vector<std::string> messages;
    std::vector<kv5::FrameDamage> damages;
    std::vector<kv5::FrameDrop> drops;
    bool operator==(const Received&) const = default;
};

// Records the decoder's output and passes each message on to a small ring, taking them
// out again now and then as the engine would.
class RingSink : public kv5::FrameSink {
public:
    explicit RingSink(Received& out) : out_(out) {}

    void OnFrameMessage(std::string_view text) override {
        if (text.empty() || text.size() > kv5::kMaxReceivedText) {
            std::abort();
        }
        out_.messages.emplace_back(text);
        if (ring_.Add(text)) {
            mirror_.emplace_back(text);
        } else if (!ring_.IsFull()) {
            std::abort();  // a message the ring must take
        }
        if (out_.messages.size() % 3 == 0) {
            TakeOne();
        }
    }
    void OnFrameDropped(kv5::FrameDrop why, std::size_t /*bytes*/) override {
        out_.drops.push_back(why);
    }
    void OnFrameDamaged(const kv5::FrameDamage& damage) override { out_.damages.push_back(damage); }

    void Drain() {
        while (!mirror_.empty()) {
            TakeOne();
        }
        if (!ring_.IsEmpty() || ring_.Remove()) {
            std::abort();
        }
    }

private:
    void TakeOne() {
        if (mirror_.empty()) {
            return;
        }
        if (ring_.Peek() != mirror_.front() || !ring_.Remove()) {
            std::abort();
        }
        mirror_.pop_front();
    }

    Received& out_;
    kv5::CMessageContainer ring_{nullptr, 4};
    std::deque<std::string> mirror_;
};

// Feeds `bytes` in reads whose sizes come from `sizes` (1 when it runs out), each at most
// what the buffer has free.
Received Receive(const std::vector<std::uint8_t>& bytes, FuzzedDataProvider* sizes) {
    Received out;
    RingSink sink(out);
    kv5::ReceiveBuffer buffer;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t room = std::min(buffer.FreeSize(), bytes.size() - at);
        const std::size_t n =
            sizes == nullptr ? room : sizes->ConsumeIntegralInRange<std::size_t>(1, room);
        std::memcpy(buffer.FreeBegin(), bytes.data() + at, n);
        buffer.Commit(n, sink);
        at += n;
    }
    sink.Drain();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The last byte says how many of the first bytes also choose the sizes of the reads
    // (none: one byte at a time); the rest is the line's stream as it is, so a seed made of
    // real frames and one spare byte decodes as those frames.
    const auto splitBytes = input.ConsumeIntegralInRange<std::size_t>(0, 16);
    FuzzedDataProvider sizes(data, std::min(splitBytes, size));
    const std::vector<std::uint8_t> stream =
        input.ConsumeBytes<std::uint8_t>(input.remaining_bytes());

    const Received whole = Receive(stream, nullptr);
    if (Receive(stream, &sizes) != whole) {
        std::abort();
    }
    return 0;
}
