// The receive thread decodes, queues and logs every frame a device sends without touching
// the heap once it has warmed up: an allocation there is a lock inside malloc shared with
// every other thread, on the path that decides how soon an answer is seen.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "code_page.h"
#include "engine_settings.h"
#include "headless_ui.h"
#include "kv5_core.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "thread_alloc_counter.h"

namespace kv5 {
namespace {

constexpr const char* kReceiveThread = "kv5-receive";
// Long enough for every buffer on the way to reach the longest frame of the call.
constexpr int kWarmUpCalls = 10;
constexpr int kCountedCalls = 50;

std::size_t FramesSent(const test::SimProcess& sim) {
    std::istringstream log(sim.Log());
    std::size_t frames = 0;
    for (std::string line; std::getline(log, line);) {
        frames += line.find(" TX ") != std::string::npos ? 1 : 0;
    }
    return frames;
}

class ReceiveThreadAllocationTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReceiveThreadAllocationTest, NoAllocationPerFrameAfterWarmUp) {
    if (!test::ThreadAllocCounter::Active()) {
        GTEST_SKIP() << "a sanitizer's allocator is not counted";
    }
    test::TempFolder folder("kv5-alloc");
    test::SimProcess sim;
    ASSERT_TRUE(sim.WaitReady());
    EngineSettings settings;
    settings.saveToLog = GetParam();
    settings.logDirectory = folder.PathOf("log");
    HeadlessUi ui;
    CKV5Core engine(settings, 1, &ui);
    ASSERT_GT(engine.Init(sim.LinkPath(), CodePage::Utf8ToWin1251("Іванова"), "0000000000"), 0);
    for (int i = 0; i < kWarmUpCalls; ++i) {
        ASSERT_FALSE(engine.GetPrinterTime().empty());
    }

    const std::size_t framesBefore = FramesSent(sim);
    const std::uint64_t before = test::ThreadAllocCounter::OfThreadsNamed(kReceiveThread);
    for (int i = 0; i < kCountedCalls; ++i) {
        ASSERT_FALSE(engine.GetPrinterTime().empty());
    }
    const std::uint64_t allocations =
        test::ThreadAllocCounter::OfThreadsNamed(kReceiveThread) - before;
    EXPECT_GE(FramesSent(sim) - framesBefore, static_cast<std::size_t>(kCountedCalls));
    EXPECT_EQ(allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(ProtocolLog, ReceiveThreadAllocationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("LogOn") : std::string("LogOff");
                         });

}  // namespace
}  // namespace kv5
