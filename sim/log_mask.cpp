#include "log_mask.h"

#include <algorithm>
#include <array>

#include "wire_format.h"

namespace kv5sim {
namespace {

constexpr char kMask = '*';

}  // namespace

const LogMask::Secret* LogMask::secretOf(std::string_view message) {
    // UPAS, then the ten-character password field; SVSL, the mode digit, then the
    // mode password to the end.
    static constexpr std::array kSecrets{
        Secret{"UPAS", 4, 10},
        Secret{"SVSL", 5, std::string_view::npos},
    };
    for (const Secret& secret : kSecrets) {
        if (message.starts_with(secret.mnemonic)) {
            return &secret;
        }
    }
    return nullptr;
}

std::string LogMask::hide(std::string_view message) {
    std::string text(message);
    if (const Secret* secret = secretOf(message);
        secret != nullptr && text.size() > secret->start) {
        const std::size_t length = std::min(secret->length, text.size() - secret->start);
        text.replace(secret->start, length, length, kMask);
    }
    return text;
}

// The message of a malformed frame ends before the length byte and the last FE when the
// frame got that far, so the mask never covers the bytes that explain what went wrong.
std::size_t LogMask::messageEnd(std::span<const std::uint8_t> frame) {
    const auto end = std::find(frame.rbegin(), frame.rend(), kFrameEnd);
    if (end == frame.rend()) {
        return frame.size();
    }
    const auto fe = static_cast<std::size_t>(frame.rend() - end) - 1;
    return std::max<std::size_t>(fe, 2) - 1;
}

std::vector<std::uint8_t> LogMask::hideInFrame(std::span<const std::uint8_t> frame) {
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    if (bytes.empty() || bytes.front() != kFrameStart) {
        return bytes;
    }
    const std::size_t end = messageEnd(frame);
    const std::string message(bytes.begin() + 1, bytes.begin() + static_cast<long>(end));
    const std::string hidden = hide(message);
    std::copy(hidden.begin(), hidden.end(), bytes.begin() + 1);
    return bytes;
}

}  // namespace kv5sim
