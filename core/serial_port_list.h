#pragma once

#include <map>
#include <string>
#include <vector>

namespace kv5 {

// The ports a person may pick when the connecting program named none: "COM1" to "COM24",
// each listed only when its tty is really there.
class SerialPortList {
public:
    static constexpr int kHighest = 24;

    // `ports` is the [Ports] mapping of COMn to a path (PortNames::PathOf). In order of n.
    static std::vector<std::string> Existing(const std::map<int, std::string>& ports);

    // Whether `path` is a serial line that could be opened now or is only held by another
    // program (busy, or closed to this user).
    static bool IsPresent(const std::string& path);
};

}  // namespace kv5
