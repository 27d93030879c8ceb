/*
 * Reads a protocol log into steps, line by line. parse cuts the text into lines and hands those
 * that are not blank to addLine, which checks them through textOf and then opens a command step,
 * opens a probe step or adds a frame to the newest step. A probe step is opened before the first
 * line, so a frame has a step to go to from the start. Probes left without replies are dropped at
 * the end, and a log without commands is refused.
 */
#include "replay_script.h"

#include <algorithm>

#include "cp866.h"

namespace kv5sim {
namespace {

// "%x %X" in the "C" locale: 12/14/26 09:08:15.
constexpr std::string_view kStampShape = "99/99/99 99:99:99;";
// Has to go before the first line is read, or that line would not begin with its time stamp.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A '9' in the shape stands for a digit and other characters for themselves. Only the form is
// checked, so a month of 99 passes.
bool stamped(std::string_view line) {
    if (line.size() < kStampShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kStampShape.size(); ++i) {
        const char c = line[i];
        const bool fits = kStampShape[i] == '9' ? c >= '0' && c <= '9' : c == kStampShape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Well-formed UTF-8 without overlong forms or surrogates.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        // The smallest code point that needs this many bytes. A lower result is an overlong form:
        // C0 80 decodes to 0, below 0x80.
        char32_t least = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            length = 2, point = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, point = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, point = c & 0x07, least = 0x10000;
        } else {
            // A continuation byte in the lead position, or a byte from 0xF8 up.
            return false;
        }
        // Keeps the loop below from reading past the end when the text stops inside a character.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Six more bits from each continuation byte: E2 84 96 gives 0x2, then 0x84, then
            // 0x2116.
            point = (point << 6) | (next & 0x3F);
        }
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

ReplayScript ReplayScript::parse(std::string_view text) {
    ReplayScript script;
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // The frames before the file's first command answered a probe, whether or not the
    // connection attempt that sent it is in the file.
    script.startProbe(1);
    Cp866 codePage;
    int number = 0;
    while (!text.empty()) {
        // With no line break left, find returns npos and min makes the rest of the text the last
        // line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Skips the line break as well, but no further than the end, since remove_prefix must not
        // exceed the size.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Blank lines are counted too, so the numbers in errors match the file.
        ++number;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            script.addLine(line, number, codePage);
        }
    }
    // A probe nobody answered leaves nothing to replay: the host's probes are not counted.
    std::erase_if(script.steps_, [](const ReplayStep& s) { return s.probe && s.replies.empty(); });
    if (script.commandCount() == 0) {
        throw ReplayLogError(std::max(number, 1), "the log holds no command the host sent");
    }
    return script;
}

std::string_view ReplayScript::textOf(std::string_view line, int number) {
    // Notes pass through here before they are skipped, so a malformed one stops the parse as a
    // malformed frame does.
    if (!stamped(line)) {
        throw ReplayLogError(number, "no time stamp MM/DD/YY HH:MM:SS; at its start");
    }
    if (!isUtf8(line)) {
        throw ReplayLogError(number, "not UTF-8 text");
    }
    return line.substr(kStampShape.size());
}

void ReplayScript::addLine(std::string_view line, int number, Cp866& codePage) {
    const std::string_view text = textOf(line, number);
    const bool sent = text.starts_with(kSentPrefix);
    const bool received = text.starts_with(kReceivedPrefix);
    if (!sent && !received) {
        if (text.starts_with(kConnectNote)) {
            startProbe(number);
        }
        return;
    }
    const std::string_view message =
        text.substr(sent ? kSentPrefix.size() : kReceivedPrefix.size());
    if (message.empty()) {
        throw ReplayLogError(number, "an empty frame");
    }
    if (sent) {
        // The command is copied, because message is a view into the text given to parse.
        steps_.push_back(ReplayStep{
            .probe = false, .command = std::string(message), .replies = {}, .line = number});
        return;
    }
    // What the device sends must go out again in code page 866.
    if (!codePage.encode(message)) {
        throw ReplayLogError(number, "a frame code page 866 cannot carry");
    }
    // steps_ is not empty here: parse opens a probe step before the first line, and steps are
    // erased only after the last one.
    steps_.back().replies.emplace_back(message);
}

void ReplayScript::startProbe(int number) {
    if (!steps_.empty() && steps_.back().probe && steps_.back().replies.empty()) {
        steps_.back().line = number;  // a connection attempt that got no answer
        return;
    }
    steps_.push_back(ReplayStep{.probe = true, .command = {}, .replies = {}, .line = number});
}

std::size_t ReplayScript::commandCount() const {
    return static_cast<std::size_t>(
        std::count_if(steps_.begin(), steps_.end(), [](const ReplayStep& s) { return !s.probe; }));
}

}  // namespace kv5sim
