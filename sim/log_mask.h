#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv5sim {

// Keeps passwords out of the simulator's log: the cashier password of a login and the
// mode password of a mode switch become asterisks, one for each character. Works on the
// line's code page 866, where every character is one byte. Only the log is masked; what
// the device sees and answers is the real message.
class LogMask {
public:
    static std::string hide(std::string_view message);
    // A frame as it came off the line, FD first, which may be cut short or malformed.
    static std::vector<std::uint8_t> hideInFrame(std::span<const std::uint8_t> frame);

private:
    struct Secret {
        std::string_view mnemonic;
        std::size_t start;   // from the start of the message
        std::size_t length;  // npos: to its end
    };
    static const Secret* secretOf(std::string_view message);
    static std::size_t messageEnd(std::span<const std::uint8_t> frame);
};

}  // namespace kv5sim
