// KV5ManagerPlus with ports open and clients logged in, while nobody calls and no device
// speaks, makes no thread of its own wake: a timer or a polling loop there costs every
// till's power and hides real work in the profile.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "manager_rig.h"
#include "proc_stats.h"
#include "wait_until.h"

namespace kv5 {
namespace {

constexpr int kPorts = 2;
// The window the check is about: no timer of a second or more period could hide in it
// for long, and it keeps the test short.
constexpr std::chrono::milliseconds kQuietWindow{1500};
constexpr std::chrono::milliseconds kSettle{250};

std::string Describe(const std::map<std::string, std::uint64_t>& byName) {
    std::string text;
    for (const auto& [name, count] : byName) {
        if (count != 0) {
            text += name + ": " + std::to_string(count) + "\n";
        }
    }
    return text;
}

TEST(ManagerIdleTest, NoThreadWakesWhileNothingHappens) {
    test::ManagerRig rig(kPorts, true);
    ASSERT_TRUE(rig.Start(KV5_MANAGER_PATH));
    std::vector<test::ManagerRig::Till> tills;
    for (int port = 1; port <= kPorts; ++port) {
        tills.push_back(rig.Connect());
        ASSERT_TRUE(rig.Init(tills.back(), port)) << "COM" << port;
    }

    // The last login's tail (its strand going back to sleep, the answer's write) is over
    // once no thread has switched for a while; a timer of a shorter period never lets that
    // happen and fails here.
    ASSERT_TRUE(test::ProcStats::WaitQuiet(rig.Pid(), kSettle, test::kPatience))
        << "some thread of the manager keeps waking";
    const test::ProcStats::Threads before = test::ProcStats::ThreadsOf(rig.Pid());
    std::this_thread::sleep_for(kQuietWindow);  // the quiet window itself is what is checked
    const test::ProcStats::Threads after = test::ProcStats::ThreadsOf(rig.Pid());
    std::map<std::string, std::uint64_t> byName;
    EXPECT_EQ(test::ProcStats::WakeUps(before, after, &byName), 0u) << Describe(byName);
}

}  // namespace
}  // namespace kv5
