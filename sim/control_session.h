#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "unique_fd.h"

namespace kv5sim {

// One client of the control socket: splits what it sends into lines and writes back
// one answer line for each. Lines are bounded so a client cannot grow memory.
class ControlSession {
public:
    using Handler = std::function<std::string(std::string_view line)>;

    static constexpr std::size_t kMaxLine = 4096;

    explicit ControlSession(UniqueFd fd) : fd_(std::move(fd)) {}

    int fd() const { return fd_.get(); }
    // Reads what the client sent and answers each whole line. False when the client
    // has gone or cannot take its answers, and should be dropped.
    bool serve(const Handler& handler);
    // Writes one line; false if the client cannot take it now.
    bool say(std::string_view line);

private:
    bool answerLines(const Handler& handler);
    static std::string tooLong();

    UniqueFd fd_;
    std::string buffer_;
    // After an overlong line: the rest of it, up to the newline, is dropped.
    bool skipping_ = false;
};

}  // namespace kv5sim
