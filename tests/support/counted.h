#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "frame_codec.h"

namespace kv5::test {

// A counted message (length byte, text, zero) as the decoder hands it to the queue.
struct Counted {
    explicit Counted(std::string_view text) {
        bytes[0] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), bytes.begin() + 1);
    }
    const std::uint8_t* data() const { return bytes.data(); }
    std::array<std::uint8_t, kCountedMessageSize> bytes{};
};

}  // namespace kv5::test
