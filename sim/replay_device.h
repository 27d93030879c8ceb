#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cp866.h"
#include "replay_script.h"

namespace kv5sim {

// Plays back a logged session instead of the device model: each command the host sends
// is answered with exactly the frames the device sent after it in the log.
//
// A command is compared with the log's next one as the line carried it. The log shows
// passwords masked, and no tab or line break (the engine drops them from its lines), so
// those are left out of the comparison; a character that code page 866 lacks, which the
// engine replaces by a look-alike on the line, matches whatever byte came in its place.
//
// The first command that differs, or that comes after the log's last one, stops the
// replay: that command and everything after it, probes included, are answered nothing,
// as by a silent device, so that the host fails at the first difference and not at some
// later consequence of it. The probe is answered with the probe replies the log holds
// when they are next; otherwise it is not answered, and not counted as a difference,
// since the engine does not log its probes.
class ReplayDevice {
public:
    using Replies = std::vector<std::string>;
    struct Answer {
        Replies replies;
        std::string report;  // what to log about it, when something went wrong
    };

    explicit ReplayDevice(ReplayScript script);

    // message: the frame's bytes as they came, in code page 866.
    Answer command(std::string_view message);
    Replies probe();
    // ok N/M while commands are left, N of them answered; done once all were; mismatch N
    // from the first command that differed.
    std::string status() const;

private:
    // One expected byte a character; nothing: any byte.
    using Pattern = std::vector<std::optional<std::uint8_t>>;
    Pattern patternOf(std::string_view utf8);
    bool matches(const Pattern& pattern, std::string_view message) const;
    std::string mismatch(const std::string& expected, std::string_view message);

    Cp866 codePage_;
    std::vector<ReplayStep> steps_;
    std::vector<Pattern> patterns_;
    std::size_t next_ = 0;
    std::size_t answered_ = 0;
    std::size_t total_ = 0;
    std::optional<std::size_t> mismatch_;
};

}  // namespace kv5sim
