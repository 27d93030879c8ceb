// kv5ctl against every simulated model: it connects, prints the configuration with the
// protocol family and model class the engine detected, and prints a check.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "kv5ctl_child.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
using kv5::test::ChildProcess;
using kv5::test::TempFolder;

// Takes the models one at a time, each with a new simulator and a new kv5ctl process, so no
// register state carries over from one to the next.
TEST(Kv5ctlModelsTest, ConnectsToEveryModelPrintsItsConfigurationAndACheck) {
    struct Case {
        const char* model;
        // Searched for as plain text in the PrinterInfo output, so the two members must stand side
        // by side, in this order and without spaces.
        const char* detected;
    };
    const Case cases[] = {
        {"KV-041", R"("ProtocolFamily":0,"ModelClass":0)"},
        {"KV-441", R"("ProtocolFamily":0,"ModelClass":1)"},
        {"KV-450", R"("ProtocolFamily":1,"ModelClass":2)"},
        {"KV-500", R"("ProtocolFamily":1,"ModelClass":3)"},
        {"KV-510", R"("ProtocolFamily":1,"ModelClass":4)"},
        {"KV-540", R"("ProtocolFamily":1,"ModelClass":6)"},
        {"KV-600", R"("ProtocolFamily":1,"ModelClass":7)"},
        {"KV-610", R"("ProtocolFamily":1,"ModelClass":8)"},
        {"KV-620", R"("ProtocolFamily":1,"ModelClass":9)"},
    };
    TempFolder dir;
    dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
    for (const Case& c : cases) {
        kv5::test::SimProcess sim({"--model", c.model});
        ASSERT_TRUE(sim.WaitReady()) << c.model;
        // The temporary pointer from Kv5ctl lives until the end of this statement, which keeps the
        // child alive throughout Run.
        const ChildProcess::Result r =
            Kv5ctl(dir, {"--device", sim.LinkPath()})
                ->Run(
                    "PrinterInfo\nGetPrinterConfig\nOpenCheck 1\n"
                    "FiscalLine \"Хліб житній\" 2 1000 0 1 0 0\nCloseCheck\n",
                    30s);
        // A run that does not finish ends the whole test, leaving later models untried, while the
        // EXPECT checks below let the loop continue.
        ASSERT_TRUE(r.finished) << c.model;
        EXPECT_EQ(r.exitCode, 0) << c.model << ": " << r.err;
        EXPECT_NE(r.out.find(c.detected), std::string::npos) << c.model << ": " << r.out;
        EXPECT_NE(r.out.find("GetPrinterConfig = \""), std::string::npos) << c.model;
        // Two at 1000 make 2000, both for the line and for the closed check. Matching the two
        // lines together also shows that nothing was printed between them.
        EXPECT_NE(r.out.find("FiscalLine = 2000\nCloseCheck = 2000\n"), std::string::npos)
            << c.model << ": " << r.out;
    }
}

}  // namespace
}  // namespace kv5::ctl::test
