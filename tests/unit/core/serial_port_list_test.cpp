/*
 * Checks which COM names SerialPortList::Existing reports for a map of port numbers to device
 * paths. Each test starts from NothingThere, where no path exists, and most then point a few
 * numbers at pseudo-terminals or other files. The PtyPair objects stay alive through the call,
 * since their slave paths stand for the lines that are present.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pty_pair.h"
#include "serial_port_list.h"

namespace kv5 {
namespace {

// Every COMn pointed somewhere the test controls, so that the machine's own ports do not
// take part.
std::map<int, std::string> NothingThere() {
    std::map<int, std::string> ports;
    for (int n = 1; n <= SerialPortList::kHighest + 1; ++n) {
        ports[n] = "/nonexistent-kv5-port/tty" + std::to_string(n);
    }
    return ports;
}

std::size_t OpenDescriptors() {
    // The iterator's own descriptor is in the count. It is there in every call, so two counts can
    // still be compared.
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

TEST(SerialPortListTest, ListsOnlyTheTtysThatAreThere) {
    test::PtyPair first;
    test::PtyPair second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    std::map<int, std::string> ports = NothingThere();
    ports[10] = first.SlavePath();
    ports[2] = second.SlavePath();
    ports[3] = "/dev/null";  // a device, but no line
    ports[4] = "/";          // not even a device

    // Numeric order: sorted as strings, COM10 would come before COM2.
    EXPECT_EQ(SerialPortList::Existing(ports), (std::vector<std::string>{"COM2", "COM10"}));
}

TEST(SerialPortListTest, NoPortBeyondTheTwentyFourth) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    std::map<int, std::string> ports = NothingThere();
    ports[SerialPortList::kHighest] = pty.SlavePath();
    ports[SerialPortList::kHighest + 1] = pty.SlavePath();

    EXPECT_EQ(SerialPortList::Existing(ports), (std::vector<std::string>{"COM24"}));
}

TEST(SerialPortListTest, AnEmptyMachineListsNothing) {
    EXPECT_TRUE(SerialPortList::Existing(NothingThere()).empty());
}

TEST(SerialPortListTest, TheProbeLeavesNoDescriptorOpen) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    std::map<int, std::string> ports = NothingThere();
    ports[1] = pty.SlavePath();
    ports[2] = "/dev/null";
    // Counted after the pty is open, so that a difference can come only from the probe.
    const auto before = OpenDescriptors();

    ASSERT_EQ(SerialPortList::Existing(ports).size(), 1u);
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace kv5
