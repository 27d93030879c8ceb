#pragma once

#include <cstdint>
#include <string>

namespace kv5::tester {

// Which tester this is: the engineer's program, or the copy inside the manager, which
// looks at fewer statuses, prints an extra line on its test check and has no on/off test.
enum class Flavour { Standalone, ManagerCopy };

// The credentials and names the scenarios log in with. The cashier password comes from the
// command line or the environment (KV5_TESTER_PASSWORD); without them it is the password a
// register leaves the factory with, so that a first test of a new register logs in.
struct TesterSettings {
    static constexpr const char* kDefaultPassword = "0000000000";
    static constexpr const char* kPasswordVariable = "KV5_TESTER_PASSWORD";

    std::string cashier = "Tulbar123456789";
    std::string password = kDefaultPassword;
    std::string application = "KV5ManTester";
    // The connect-print-disconnect run logs in as a till of its own on the first port.
    std::string runCashier = "Test";
    std::string runApplication = "Test App";
    std::int32_t runPort = 1;
    std::int32_t lockTimeoutMs = 3000;
    std::int32_t replyTimeoutMs = 3000;
    int onOffPasses = 50;

    // The defaults, with the password of the environment when it is set and not empty.
    static TesterSettings FromEnvironment();
    // The password from the file's first line; false when it cannot be read.
    bool ReadPasswordFile(const std::string& path);
};

}  // namespace kv5::tester
