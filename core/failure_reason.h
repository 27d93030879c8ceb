#pragma once

#include <string>
#include <string_view>

namespace kv5 {

// Who said no to a call: the device, with an error reply, or the manager, which refused or
// gave up without the device having refused anything.
enum class ReasonSource { Device, Manager };

// How the source is named to clients: "device" or "manager".
constexpr std::string_view ReasonSourceName(ReasonSource source) {
    return source == ReasonSource::Device ? "device" : "manager";
}

// Why one call did not succeed, for the client that made it: a stable upper-case mnemonic
// (the device's own, such as "HARDPAPER", or one of the manager's, such as "NOCHECKOPEN"),
// the message a person would be shown, and who refused. The engine keeps the message in
// Windows-1251; what crosses the automation boundary carries it in UTF-8.
struct FailureReason {
    std::string code;
    std::string message;
    ReasonSource source = ReasonSource::Manager;

    bool operator==(const FailureReason&) const = default;
};

}  // namespace kv5
