#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv5sim {

// A group of commands the register carries out, each known by its prefix. The device asks
// every group how well it knows a message and lets the best one answer.
class CommandSet {
public:
    using Replies = std::vector<std::string>;

    virtual ~CommandSet() = default;

    // The length of the prefix the message is known by, for this model; 0 if unknown.
    virtual std::size_t knows(std::string_view message) const = 0;
    // Carries out a message that knows() accepted.
    virtual Replies answer(std::string_view message) = 0;

protected:
    CommandSet() = default;
    CommandSet(const CommandSet&) = default;
    CommandSet& operator=(const CommandSet&) = default;
};

}  // namespace kv5sim
