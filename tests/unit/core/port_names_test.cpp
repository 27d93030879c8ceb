/*
 * Checks how PortNames::PathOf turns COM names into device paths, with the map from the settings
 * taking precedence.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "port_names.h"

namespace kv5 {
namespace {

TEST(PortNamesTest, ComPortsMapThroughTheSettings) {
    const std::map<int, std::string> ports = {{3, "/dev/ttyUSB0"}};
    // Without an entry in the map, COM numbers count from 1 and ttyS from 0, so com12 gives
    // /dev/ttyS11. COM0 has no such counterpart and comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"COM3", "/dev/ttyUSB0"},
        {"COM1", "/dev/ttyS0"},
        {"com12", "/dev/ttyS11"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"COM0", "COM0"},
        {"COMX", "COMX"},
        {"NONE", "NONE"},
        {"COM", "COM"},
        {"", ""},
    };
    for (const auto& [name, path] : cases) {
        EXPECT_EQ(PortNames::PathOf(name, ports), path) << name;
    }
}

}  // namespace
}  // namespace kv5
