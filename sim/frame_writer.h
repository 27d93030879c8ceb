#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kv5sim {

// Wraps a message already in code page 866 into a frame for the line.
class FrameWriter {
public:
    // Throws std::length_error for a message longer than kMaxMessageSize: such a frame
    // would be dropped by any host, so sending it can only hide a bug.
    static std::vector<std::uint8_t> encode(std::string_view message);
};

}  // namespace kv5sim
