/*
 * Turns the port name a client gives into the path to open: absolute paths pass through, a COMn
 * name is looked up in the map before the ttyS rule applies, and other text comes back unchanged.
 */
#include "port_names.h"

#include <cctype>

namespace kv5 {

int PortNames::ComNumber(const std::string& portName) {
    // Three letters and one to five digits, so n stays at 99999 or less and cannot overflow an
    // int.
    if (portName.size() < 4 || portName.size() > 8) {
        return 0;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i]) {
            return 0;
        }
    }
    int n = 0;
    for (std::size_t i = 3; i < portName.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(portName[i]))) {
            return 0;
        }
        n = n * 10 + (portName[i] - '0');
    }
    return n;
}

std::string PortNames::PathOf(const std::string& portName,
                              const std::map<int, std::string>& ports) {
    if (!portName.empty() && portName[0] == '/') {
        return portName;
    }
    const int n = ComNumber(portName);
    if (n <= 0) {
        return portName;  // opening it fails with a reason in the log
    }
    const auto it = ports.find(n);
    return it != ports.end() ? it->second : "/dev/ttyS" + std::to_string(n - 1);
}

}  // namespace kv5
