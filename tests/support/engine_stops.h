#pragma once

#include <string>

namespace kv5::test {

// How many engines a port's protocol log tells of as ended: each writes its stop line last.
inline int EngineStops(const std::string& portLog) {
    int count = 0;
    for (std::size_t at = portLog.find("Стоп програми"); at != std::string::npos;
         at = portLog.find("Стоп програми", at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace kv5::test
