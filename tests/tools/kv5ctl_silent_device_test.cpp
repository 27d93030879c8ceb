// A register that never answers: kv5ctl must give up by itself, since nobody is there to
// answer the engine's Retry/Cancel question. The engine probes for about fifteen seconds
// before it asks.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kv5ctl_child.h"
#include "pty_pair.h"
#include "temp_folder.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
using kv5::test::ChildProcess;
using kv5::test::TempFolder;

TEST(Kv5ctlSilentDeviceTest, ADeviceThatNeverAnswersFailsTheConnectionWithOne) {
    TempFolder dir;
    kv5::test::PtyPair line;
    ASSERT_TRUE(line.Ok());
    dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
    const ChildProcess::Result r =
        Kv5ctl(dir, {"--device", line.SlavePath()})->Run("GetPrinterConfig\n", 50s);
    ASSERT_TRUE(r.finished) << "kv5ctl did not give up within the bound";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("(code CONNTIMEOUT)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kv5::ctl::test
