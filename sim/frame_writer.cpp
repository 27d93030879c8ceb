/*
 * Builds an outgoing frame in one pass: start byte, message, length, end byte, zero byte and check
 * byte.
 */
#include "frame_writer.h"

#include <stdexcept>

#include "frame_checksum.h"
#include "wire_format.h"

namespace kv5sim {

std::vector<std::uint8_t> FrameWriter::encode(std::string_view message) {
    if (message.size() > kMaxMessageSize) {
        throw std::length_error("message of " + std::to_string(message.size()) +
                                " bytes does not fit in a frame");
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(message.size() + kFrameOverhead);
    frame.push_back(kFrameStart);
    frame.insert(frame.end(), message.begin(), message.end());
    // The length is the message size plus one, cut to eight bits, so a sum of 256 would become 0.
    frame.push_back(static_cast<std::uint8_t>((message.size() + 1) & 0xFFu));
    frame.push_back(kFrameEnd);
    const std::uint8_t check = FrameChecksum::of(frame);
    frame.push_back(kFrameZero);
    frame.push_back(check);
    return frame;
}

}  // namespace kv5sim
