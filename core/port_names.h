#pragma once

#include <map>
#include <string>

namespace kv5 {

// Clients name ports the way the device manager always has ("COM3"); on this system a port
// is a tty path. The [Ports] settings map COMn to a path; without an entry COMn is
// /dev/ttyS{n-1}. An absolute path is taken as it is.
class PortNames {
public:
    static std::string PathOf(const std::string& portName, const std::map<int, std::string>& ports);
    // The number in "COMn" (case-insensitive, n from 1), or 0 when the name is not of that form.
    static int ComNumber(const std::string& portName);
};

}  // namespace kv5
