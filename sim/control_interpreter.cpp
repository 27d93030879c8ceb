/*
 * Turns one line of text into work on the simulated device, the speed gate, the line timing or the
 * two senders, and the outcome into one line of text. A line passes through execute() and
 * dispatch() to a handler from the command table, which gets the text after the first space. Where
 * a handler catches std::invalid_argument, its message becomes the ERR answer; other exceptions
 * pass on to the caller. The device, gate, counters and timing are held by reference, so they must
 * outlive the interpreter, and a change made here is seen by whoever shares them.
 */
#include "control_interpreter.h"

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "access_guard.h"
#include "baud_rate.h"
#include "decimal_field.h"
#include "device_clock.h"
#include "model_traits.h"
#include "register_report.h"
#include "rule_parser.h"
#include "text_escape.h"

namespace kv5sim {
namespace {

// Counted in bytes: a text of 40 is quoted whole, one of 41 is cut to 40 and marked with "...".
constexpr std::size_t kMaxEcho = 40;

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    // For "  on\t", first is 2 and the last kept position is 3, giving a length of 2. Blank text
    // has already returned, because substr() throws when its start is npos.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string echo(std::string_view text) {
    return "'" + std::string(text.substr(0, kMaxEcho)) + (text.size() > kMaxEcho ? "...'" : "'");
}

std::string onOff(bool flag) {
    return flag ? "on" : "off";
}

// The largest clock step is 1000000 * 3600 = 3600000000 seconds, which does not fit in 32 bits, so
// the product needs this 64-bit type.
constexpr std::int64_t kHour = 60 * 60;
// Far enough to cross any day, month or year a test needs, near enough not to overflow.
constexpr std::int64_t kMaxHours = 1000000;

// In double quotes, with a double quote or backslash inside escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The backslash must be escaped as well: a text ending in one would otherwise seem to
        // escape the closing quote.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The state's numeric value is the index, so the names must stay in the order of
// Device::AfterLogin, and a new state needs a name here or the lookup runs past the end.
std::string_view afterLoginName(Device::AfterLogin state) {
    static constexpr std::array<std::string_view, 3> kNames{"off", "armed", "tripped"};
    return kNames[static_cast<std::size_t>(state)];
}

}  // namespace

// replay_ starts out empty, and the status leaves out its replay field until showReplay() sets it.
ControlInterpreter::ControlInterpreter(Device& device, SpeedGate& speedGate,
                                       const LinkCounters& counters, LineTiming& timing,
                                       Sender sender, RawSender rawSender)
    : device_(device),
      speedGate_(speedGate),
      counters_(counters),
      timing_(timing),
      sender_(std::move(sender)),
      rawSender_(std::move(rawSender)) {}

// Both dispatch() and usage() read this table, so one entry makes a command work and lists it in
// the help, in this order. A verb must not contain a space, since dispatch() cuts the line at the
// first one. The array is static, which keeps the returned span valid.
std::span<const ControlInterpreter::Command> ControlInterpreter::commands() {
    static constexpr std::array kCommands{
        Command{"reply", "reply PREFIX = REPLY1 | REPLY2 ...", &ControlInterpreter::reply},
        Command{"unreply", "unreply PREFIX", &ControlInterpreter::unreply},
        Command{"next", "next [REPLY1 | REPLY2 ...]", &ControlInterpreter::next},
        Command{"drop-ready", "drop-ready [PREFIX]", &ControlInterpreter::dropReady},
        Command{"silent", "silent on|off", &ControlInterpreter::silent},
        Command{"silent-after-login", "silent-after-login on|off",
                &ControlInterpreter::silentAfterLogin},
        Command{"speed", "speed BAUD|any", &ControlInterpreter::speed},
        Command{"probe-reply", "probe-reply TEXT|ready", &ControlInterpreter::probeReply},
        Command{"pace", "pace on|off", &ControlInterpreter::pace},
        Command{"latency", "latency MS", &ControlInterpreter::latency},
        Command{"status", "status", &ControlInterpreter::status},
        Command{"registers", "registers", &ControlInterpreter::registers},
        Command{"key", "key R|X|Z|P|O", &ControlInterpreter::key},
        Command{"clock", "clock [+HOURS|-HOURS|YYYY-MM-DD HH:MM:SS]", &ControlInterpreter::clock},
        Command{"send", "send TEXT", &ControlInterpreter::send},
        Command{"raw", "raw HEX", &ControlInterpreter::raw},
        Command{"ping", "ping", &ControlInterpreter::ping},
        Command{"help", "help", &ControlInterpreter::help},
    };
    return kCommands;
}

std::string ControlInterpreter::usage() {
    std::string text;
    for (const Command& command : commands()) {
        // The text is empty only before the first entry, so the separator falls between entries
        // and the list stays on one line.
        text += text.empty() ? "" : "; ";
        text += command.usage;
    }
    return text;
}

std::string ControlInterpreter::execute(std::string_view line) {
    // A client that ends lines with CRLF leaves the carriage return behind, and verbs are compared
    // exactly, so "ping\r" would not be found.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // An answer is one line whatever the client sent.
    return TextEscape::printable(dispatch(line));
}

// For "speed 9600" the space is at 5, so the verb is "speed" and the arguments are "9600". Without
// a space the whole line is the verb and the arguments are empty. Further blanks stay in the
// arguments, and each handler decides whether to trim them.
std::string ControlInterpreter::dispatch(std::string_view line) {
    const auto space = line.find(' ');
    const std::string_view verb = line.substr(0, space);
    const std::string_view args =
        space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    // Tested before the lookup so that a blank line gets its own answer instead of an unknown
    // command with an empty name.
    if (trim(line).empty()) {
        return "ERR empty command";
    }
    for (const Command& command : commands()) {
        if (command.verb == verb) {
            return (this->*command.handler)(args);
        }
    }
    return "ERR unknown command " + echo(verb) + " (try help)";
}

std::string ControlInterpreter::reply(std::string_view args) {
    try {
        // Parsing comes before setRule(), so a rule the parser rejects leaves the device's rules
        // as they were.
        const ReplyRule rule = RuleParser::parseRule(args);
        device_.setRule(rule);
        return "OK rule " + rule.prefix + " with " + std::to_string(rule.replies.size()) +
               " replies";
    } catch (const std::invalid_argument& e) {
        return std::string("ERR ") + e.what();
    }
}

std::string ControlInterpreter::unreply(std::string_view args) {
    const std::string_view prefix = trim(args);
    if (prefix.empty()) {
        return "ERR usage: unreply PREFIX";
    }
    // A prefix without a rule is reported as an error, so a script notices a mistyped one.
    if (!device_.eraseRule(prefix)) {
        return "ERR no rule for " + echo(prefix);
    }
    return "OK removed " + std::string(prefix);
}

std::string ControlInterpreter::next(std::string_view args) {
    try {
        Device::Replies replies = RuleParser::parseReplies(args);
        // The wording must be worked out before queueNext(), because the list is moved away there.
        // An empty list is valid and means that the next command gets no answer.
        const std::string what = replies.empty() ? "no answer"
                                 : replies.size() == 1
                                     ? "1 reply"
                                     : std::to_string(replies.size()) + " replies";
        device_.queueNext(std::move(replies));
        return "OK next command gets " + what + ", " + std::to_string(device_.nextQueued()) +
               " queued";
    } catch (const std::invalid_argument& e) {
        return std::string("ERR ") + e.what();
    }
}

std::string ControlInterpreter::dropReady(std::string_view args) {
    const std::string_view prefix = trim(args);
    // An empty prefix is accepted and gives "OK next command's READY dropped"; only a blank inside
    // the prefix is refused.
    if (prefix.find_first_of(" \t") != std::string_view::npos) {
        return "ERR usage: drop-ready [PREFIX]";
    }
    device_.dropNextReady(std::string(prefix));
    const std::string which = prefix.empty() ? "" : std::string(prefix) + " ";
    return "OK next " + which + "command's READY dropped, " +
           std::to_string(device_.readyDropsQueued()) + " queued";
}

std::string ControlInterpreter::silent(std::string_view args) {
    const std::string_view value = trim(args);
    if (value != "on" && value != "off") {
        return "ERR usage: silent on|off";
    }
    device_.setSilent(value == "on");
    // The answer reads the state back from the device instead of repeating the argument.
    return "OK silent " + onOff(device_.silent());
}

std::string ControlInterpreter::silentAfterLogin(std::string_view args) {
    const std::string_view value = trim(args);
    if (value != "on" && value != "off") {
        return "ERR usage: silent-after-login on|off";
    }
    device_.setSilentAfterLogin(value == "on");
    // The device's own state has three values, off, armed and tripped, so the answer repeats the
    // word given; the status shows which state holds.
    return "OK silent-after-login " + std::string(value);
}

std::string ControlInterpreter::speed(std::string_view args) {
    const std::string_view value = trim(args);
    if (value.empty()) {
        return "ERR usage: speed BAUD|any";
    }
    if (value == "any") {
        // An empty optional lifts the limit.
        speedGate_.answerOnlyAt(std::nullopt);
        return "OK answering at any speed";
    }
    try {
        // BaudRate::parse() runs first, so a value it rejects leaves the gate's setting unchanged.
        speedGate_.answerOnlyAt(BaudRate::parse(value));
        return "OK answering only at " + std::string(value) + " baud";
    } catch (const std::invalid_argument& e) {
        return std::string("ERR ") + e.what();
    }
}

std::string ControlInterpreter::probeReply(std::string_view args) {
    const std::string_view value = trim(args);
    if (value.empty()) {
        return "ERR usage: probe-reply TEXT|ready";
    }
    try {
        // The word "ready" selects Device::kReady instead of being taken as text. The answer then
        // shows the reply the device holds, not the word typed.
        device_.setProbeReply(value == "ready" ? Device::kReady : value);
        return "OK probe answered " + device_.probeReply();
    } catch (const std::invalid_argument& e) {
        return std::string("ERR ") + e.what();
    }
}

std::string ControlInterpreter::pace(std::string_view args) {
    const std::string_view value = trim(args);
    if (value != "on" && value != "off") {
        return "ERR usage: pace on|off";
    }
    // timing_ belongs to the caller, so this takes effect for whatever else uses the same object.
    timing_.pace = value == "on";
    return "OK pace " + onOff(timing_.pace);
}

std::string ControlInterpreter::latency(std::string_view args) {
    // An empty result covers any text that parseLatency() refuses, and the stored latency then
    // stays as it was.
    const auto value = LineTiming::parseLatency(trim(args));
    if (!value) {
        return "ERR usage: latency MS, 0 to " + std::to_string(LineTiming::kMaxLatency.count());
    }
    timing_.latency = *value;
    return "OK latency " + std::to_string(value->count()) + " ms";
}

// The probe reply goes last: it is the one value that may hold blanks.
std::string ControlInterpreter::status(std::string_view args) {
    if (!trim(args).empty()) {
        return "ERR usage: status";
    }
    // deviceStatus() and faultStatus() each begin with a blank, so they can be appended directly.
    // faultStatus() must remain the last part because it ends with the probe reply; a new field
    // has to go before that.
    return "OK received=" + std::to_string(counters_.framesReceived) +
           " bad=" + std::to_string(counters_.badFrames) +
           " sent=" + std::to_string(counters_.framesSent) +
           " probes=" + std::to_string(counters_.probes) +
           " junk=" + std::to_string(counters_.junkBytes) + " silent=" + onOff(device_.silent()) +
           " model=" + std::string(device_.model().name) +
           " class=" + std::to_string(device_.model().modelClass) +
           " check=" + (device_.checkOpen() ? "open" : "closed") + deviceStatus() + faultStatus();
}

// The key, or the Korvel-7's mode; the register's clock and day; the displays.
std::string ControlInterpreter::deviceStatus() const {
    const DeviceState& state = device_.state();
    const std::string position =
        ModelTraits::modeByCommand(device_.model())
            ? " mode=" + std::to_string(state.mode)
            : std::string(" key=") + AccessGuard::keyLetter(state.keyPosition);
    const FiscalRegisters& registers = state.registers;
    // Overdue is tested first, so a day that is both open and overdue is shown as overdue.
    const std::string day = registers.overdue(device_.now()) ? "overdue"
                            : registers.dayOpen()            ? "open"
                                                             : "closed";
    // The "T" keeps date and time in one field without a blank; the display texts may hold blanks
    // and are therefore quoted.
    return position + " clock=" + DeviceClock::format(device_.now(), "%Y-%m-%dT%H:%M:%S") +
           " day=" + day + " display=" + quoted(state.display.customer()) +
           " external=" + quoted(state.display.external);
}

std::string ControlInterpreter::key(std::string_view args) {
    const std::string_view position = trim(args);
    // Only the length is checked here, which makes front() valid; turnKey() decides on the letter
    // and its std::invalid_argument becomes the answer.
    if (position.size() != 1) {
        return "ERR usage: key R|X|Z|P|O";
    }
    try {
        device_.turnKey(position.front());
        return "OK key " + std::string(position);
    } catch (const std::invalid_argument& e) {
        return std::string("ERR ") + e.what();
    }
}

// Nothing shows the register's clock; +HOURS or -HOURS moves it; a date and time sets it.
std::string ControlInterpreter::clock(std::string_view args) {
    const std::string_view value = trim(args);
    if (value.empty()) {
        return clockNow();
    }
    if (value.starts_with('+') || value.starts_with('-')) {
        // The sign is cut off before parsing and applied below: "-24" gives 24 hours, then -24 *
        // 3600 = -86400. The limit is checked before the multiplication, so the product cannot
        // overflow.
        const auto hours = DecimalField::parse(value.substr(1));
        if (!hours || *hours > kMaxHours) {
            return "ERR usage: clock +HOURS or -HOURS, up to " + std::to_string(kMaxHours);
        }
        device_.advanceClock((value.front() == '-' ? -*hours : *hours) * kHour);
        return clockNow();
    }
    // Text without a sign ends up here, so a plain "24" is tried as a date and not as a number of
    // hours.
    const auto when = DeviceClock::parse(value);
    if (!when) {
        return "ERR usage: clock [+HOURS|-HOURS|YYYY-MM-DD HH:MM:SS]";
    }
    device_.setClock(*when);
    return clockNow();
}

// Uses the layout that the clock command takes, so a script can send the date and time back to
// restore the clock.
std::string ControlInterpreter::clockNow() const {
    return "OK clock " + DeviceClock::format(device_.now(), "%Y-%m-%d %H:%M:%S");
}

std::string ControlInterpreter::registers(std::string_view args) {
    if (!trim(args).empty()) {
        return "ERR usage: registers";
    }
    return "OK " + RegisterReport::describe(device_.state(), device_.taxes());
}

// replay_ is tested before the call because calling an empty std::function throws
// std::bad_function_call.
std::string ControlInterpreter::faultStatus() const {
    return " speed=" + SpeedGate::describe(speedGate_.lineSpeed(), "unknown") +
           " only-speed=" + SpeedGate::describe(speedGate_.only(), "any") +
           " login=" + (device_.loggedIn() ? "yes" : "no") +
           " silent-after-login=" + std::string(afterLoginName(device_.silentAfterLogin())) +
           " next=" + std::to_string(device_.nextQueued()) + " pace=" + onOff(timing_.pace) +
           " latency=" + std::to_string(timing_.latency.count()) +
           " bytes_in=" + std::to_string(counters_.bytesIn) +
           " bytes_out=" + std::to_string(counters_.bytesOut) +
           (replay_ ? " replay=" + quoted(replay_()) : std::string()) +
           " probe-reply=" + device_.probeReply();
}

std::string ControlInterpreter::send(std::string_view args) {
    // The text is not trimmed, because blanks may be part of what is sent: "send  A" with two
    // spaces sends " A".
    if (args.empty()) {
        return "ERR usage: send TEXT";
    }
    // An empty string from the sender means success; anything else is the reason for the failure.
    const std::string error = sender_(args);
    return error.empty() ? "OK sent" : "ERR " + error;
}

// Hex digits in pairs, spaces between pairs allowed: "FD 41 42 03 FE 00 00".
std::string ControlInterpreter::raw(std::string_view args) {
    static constexpr std::string_view kUsage = "ERR usage: raw HEX (pairs of hex digits)";
    std::vector<std::uint8_t> bytes;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        // -1 marks a character that is not a hex digit, as 0 is a valid digit value.
        return -1;
    };
    // The loop has no step of its own: a blank advances it by one, a pair by two.
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == ' ' || args[i] == '\t') {
            ++i;
            continue;
        }
        const int high = digit(args[i]);
        // A last digit without a partner gets -1 here and is refused. So is "F D", since a blank
        // may separate pairs but not split one.
        const int low = i + 1 < args.size() ? digit(args[i + 1]) : -1;
        if (high < 0 || low < 0) {
            return std::string(kUsage);
        }
        // For "FD" this is 15 * 16 + 13 = 253.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    if (bytes.empty()) {
        return std::string(kUsage);
    }
    // Reached only once the whole text has been read, so a bad digit near the end means that no
    // byte is sent.
    const std::string error = rawSender_(bytes);
    return error.empty() ? "OK sent " + std::to_string(bytes.size()) + " bytes" : "ERR " + error;
}

// Touches neither the device nor the line, so a client can use it to see whether the simulator
// answers.
std::string ControlInterpreter::ping(std::string_view args) {
    return trim(args).empty() ? "OK pong" : "ERR usage: ping";
}

// Arguments are ignored instead of refused, so "help speed" gives the full list too.
std::string ControlInterpreter::help(std::string_view /*args*/) {
    return "OK " + usage();
}

}  // namespace kv5sim
