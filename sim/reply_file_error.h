#pragma once

#include <stdexcept>
#include <string>

namespace kv5sim {

// A reply file line the simulator cannot use.
class ReplyFileError : public std::runtime_error {
public:
    ReplyFileError(int line, const std::string& reason)
        : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}

    int line() const { return line_; }

private:
    int line_;
};

}  // namespace kv5sim
