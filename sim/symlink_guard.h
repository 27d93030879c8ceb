#pragma once

#include <string>

namespace kv5sim {

// A symbolic link that exists while this object does. A link left behind by a simulator
// that died is replaced; anything else at the path is left alone, so a typo in the path
// cannot destroy a file.
class SymlinkGuard {
public:
    SymlinkGuard(std::string target, std::string path);
    ~SymlinkGuard();
    SymlinkGuard(const SymlinkGuard&) = delete;
    SymlinkGuard& operator=(const SymlinkGuard&) = delete;

private:
    std::string target_;
    std::string path_;
};

}  // namespace kv5sim
