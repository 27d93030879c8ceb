#pragma once

#include <map>
#include <sstream>
#include <string>

#include "control_client.h"

namespace kv5::test {

// The simulated device's fiscal registers, read through its control socket: every
// key=value of the "registers" answer, yes/no as 1/0.
inline std::map<std::string, long long> SimRegisters(kv5sim::test::ControlClient& control) {
    std::map<std::string, long long> values;
    std::istringstream in(control.ask("registers"));
    std::string word;
    in >> word;  // OK
    while (in >> word) {
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos) {
            const std::string value = word.substr(eq + 1);
            values[word.substr(0, eq)] = value == "yes" ? 1 : value == "no" ? 0 : std::stoll(value);
        }
    }
    return values;
}

}  // namespace kv5::test
