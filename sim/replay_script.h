#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv5sim {

class Cp866;

// A protocol log line the replay cannot use; start-up stops with its number.
class ReplayLogError : public std::runtime_error {
public:
    ReplayLogError(int line, const std::string& reason)
        : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}

    int line() const { return line_; }

private:
    int line_;
};

// One turn of a logged session: a command the host sent and every frame the device sent
// after it, up to the next command; or a probe, which the engine does not log, and the
// frames that came between its connection attempt and its first command.
struct ReplayStep {
    bool probe = false;
    std::string command;  // UTF-8, passwords masked as the log has them; empty for a probe
    std::vector<std::string> replies;  // UTF-8, in their logged order
    int line = 0;                      // where the command, or the connection attempt, is
};

// The engine's protocol log read back as the steps of what the host and the device said.
//
// The log is UTF-8 text (the engine converts its Windows-1251 on the way out), one line an
// event: "MM/DD/YY HH:MM:SS;" then the text. ">>> To Printer >>>" starts a command,
// "<< From Printer <<" a frame the device sent; the engine's own notes and errors carry
// neither and are skipped, except that its note of a connection attempt
// ("ConnectToPrinter(") marks where the unlogged probe went. Frames logged before the first
// command of the file are the answer to a probe as well. A log from a Windows copy (CR LF,
// a byte-order mark) reads the same; blank lines are skipped.
class ReplayScript {
public:
    static constexpr std::string_view kSentPrefix = ">>> To Printer >>>";
    static constexpr std::string_view kReceivedPrefix = "<< From Printer <<";
    static constexpr std::string_view kConnectNote = "ConnectToPrinter(";

    // Throws ReplayLogError for the first line that is not what the engine writes: no time
    // stamp, text that is not UTF-8, an empty frame, a frame code page 866 cannot carry; or
    // a log without a single command.
    static ReplayScript parse(std::string_view text);

    const std::vector<ReplayStep>& steps() const { return steps_; }
    std::size_t commandCount() const;

private:
    void addLine(std::string_view line, int number, Cp866& codePage);
    void startProbe(int number);
    static std::string_view textOf(std::string_view line, int number);

    std::vector<ReplayStep> steps_;
};

}  // namespace kv5sim
