#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "device.h"
#include "line_timing.h"
#include "link_counters.h"
#include "speed_gate.h"

namespace kv5sim {

// Carries out one line from a control client and gives the one line that answers it,
// "OK ..." or "ERR <reason>", without the newline. Whatever the line holds, it gets an
// answer: a client is a test script or a person, and a typo must not stop the simulator.
class ControlInterpreter {
public:
    // Sends UTF-8 text as an unsolicited frame; returns why it could not, or nothing.
    using Sender = std::function<std::string(std::string_view text)>;
    // Puts bytes on the line as they are, framed or not; returns why it could not, or nothing.
    using RawSender = std::function<std::string(std::span<const std::uint8_t> bytes)>;

    ControlInterpreter(Device& device, SpeedGate& speedGate, const LinkCounters& counters,
                       LineTiming& timing, Sender sender, RawSender rawSender);

    std::string execute(std::string_view line);
    // A replay's progress, shown in the status as replay="...".
    void showReplay(std::function<std::string()> progress) { replay_ = std::move(progress); }

private:
    using Handler = std::string (ControlInterpreter::*)(std::string_view args);
    struct Command {
        std::string_view verb;
        std::string_view usage;
        Handler handler;
    };
    static std::span<const Command> commands();
    static std::string usage();

    std::string dispatch(std::string_view line);
    std::string reply(std::string_view args);
    std::string unreply(std::string_view args);
    std::string next(std::string_view args);
    std::string dropReady(std::string_view args);
    std::string silent(std::string_view args);
    std::string silentAfterLogin(std::string_view args);
    std::string speed(std::string_view args);
    std::string probeReply(std::string_view args);
    std::string pace(std::string_view args);
    std::string latency(std::string_view args);
    std::string status(std::string_view args);
    std::string deviceStatus() const;
    std::string faultStatus() const;
    std::string key(std::string_view args);
    std::string clock(std::string_view args);
    std::string clockNow() const;
    std::string registers(std::string_view args);
    std::string send(std::string_view args);
    std::string raw(std::string_view args);
    std::string ping(std::string_view args);
    std::string help(std::string_view args);

    Device& device_;
    SpeedGate& speedGate_;
    const LinkCounters& counters_;
    LineTiming& timing_;
    Sender sender_;
    RawSender rawSender_;
    std::function<std::string()> replay_;
};

}  // namespace kv5sim
