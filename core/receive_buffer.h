#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame_codec.h"

namespace kv5 {

// The receive thread's byte buffer: reads land after the bytes kept from the previous
// read (an unfinished frame), and every complete frame is decoded in place.
class ReceiveBuffer {
public:
    static constexpr std::size_t kSize = 4096;

    std::uint8_t* FreeBegin() { return bytes_.data() + have_; }
    std::size_t FreeSize() const { return kSize - have_; }
    std::size_t Held() const { return have_; }

    // Accounts for `count` bytes just read into FreeBegin() and decodes. A buffer that
    // fills up with one frame and no end marker can never finish: it is discarded and the
    // sink told. A frame's check byte is compared when it arrives, even in a later read.
    void Commit(std::size_t count, FrameSink& sink);

private:
    std::array<std::uint8_t, kSize> bytes_{};
    std::size_t have_ = 0;
    FrameCheck check_;
};

}  // namespace kv5
