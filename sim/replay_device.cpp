/*
 * Answers a host from a logged session by moving one cursor, next_, over the script's steps. Both
 * command and probe advance it, but only when the step under it is of their kind. The first
 * difference sets mismatch_, which is not cleared again and silences both from then on. The
 * commands are turned into byte patterns once, at construction, so that comparing needs no further
 * conversion.
 */
#include "replay_device.h"

#include <algorithm>

#include "log_mask.h"
#include "text_escape.h"

namespace kv5sim {
namespace {

bool isLineBreakOrTab(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Relies on well-formed text, which ReplayScript::parse has checked: a lead byte of 0xE2 gives 3.
std::size_t utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

ReplayDevice::ReplayDevice(ReplayScript script)
    : steps_(script.steps()), total_(script.commandCount()) {
    // A probe gets an empty pattern too, which keeps patterns_ and steps_ on the same index.
    for (const ReplayStep& step : steps_) {
        patterns_.push_back(patternOf(step.command));
    }
}

ReplayDevice::Pattern ReplayDevice::patternOf(std::string_view utf8) {
    Pattern pattern;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length =
            std::min(utf8Length(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        const auto byte = codePage_.encode(utf8.substr(at, length));
        // A character that does not encode to exactly one byte becomes an empty optional, which
        // matches whatever byte stands there.
        pattern.push_back(byte && byte->size() == 1
                              ? std::optional(static_cast<std::uint8_t>(byte->front()))
                              : std::nullopt);
        at += length;
    }
    return pattern;
}

bool ReplayDevice::matches(const Pattern& pattern, std::string_view message) const {
    // Masked first, because the log's side of the comparison holds masked passwords.
    std::string heard = LogMask::hide(message);
    std::erase_if(heard, isLineBreakOrTab);
    // The lengths must be compared first: std::equal reads as many bytes from heard as the pattern
    // has.
    return heard.size() == pattern.size() &&
           std::equal(pattern.begin(), pattern.end(), heard.begin(),
                      [](const std::optional<std::uint8_t>& want, char got) {
                          // Without the cast, a byte from 0x80 up would be negative where char is
                          // signed and would not equal the expected value.
                          return !want || *want == static_cast<std::uint8_t>(got);
                      });
}

ReplayDevice::Answer ReplayDevice::command(std::string_view message) {
    if (mismatch_) {
        return {};
    }
    const std::size_t number = answered_ + 1;
    if (next_ == steps_.size()) {
        return {.replies = {}, .report = mismatch("the end of the log", message)};
    }
    const ReplayStep& step = steps_[next_];
    if (step.probe) {
        return {.replies = {},
                .report = mismatch("a probe (line " + std::to_string(step.line) + ")", message)};
    }
    if (!matches(patterns_[next_], message)) {
        return {.replies = {},
                .report =
                    mismatch(step.command + " (line " + std::to_string(step.line) + ")", message)};
    }
    // next_ counts probes as well, answered_ commands alone: after a probe and the first of two
    // commands they are 2 and 1, and status says "ok 1/2".
    ++next_;
    answered_ = number;
    return {.replies = step.replies, .report = {}};
}

std::string ReplayDevice::mismatch(const std::string& expected, std::string_view message) {
    // Besides building the text, this stops the replay. The number is that of the failing command,
    // one past those answered.
    mismatch_ = answered_ + 1;
    return "REPLAY MISMATCH at command " + std::to_string(*mismatch_) + ": expected " +
           TextEscape::printable(expected) + ", heard " +
           TextEscape::printable(codePage_.decode(LogMask::hide(message)));
}

ReplayDevice::Replies ReplayDevice::probe() {
    // A probe out of turn leaves the cursor where it is, so the next command is still compared
    // with its own step.
    if (mismatch_ || next_ == steps_.size() || !steps_[next_].probe) {
        return {};
    }
    return steps_[next_++].replies;
}

std::string ReplayDevice::status() const {
    if (mismatch_) {
        return "mismatch " + std::to_string(*mismatch_);
    }
    // Answered probes in the log are steps too, so one after the last command holds back "done"
    // until it is asked for.
    if (next_ == steps_.size()) {
        return "done";
    }
    return "ok " + std::to_string(answered_) + "/" + std::to_string(total_);
}

}  // namespace kv5sim
