#pragma once

#include <string>
#include <vector>

namespace kv5sim {

// A non-fiscal text document being filled, from its beginning until it is printed.
struct TextDocument {
    bool journal = false;  // a copy goes to the journal
    std::vector<std::string> lines{};

    bool operator==(const TextDocument&) const = default;
};

}  // namespace kv5sim
