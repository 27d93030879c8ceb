// kv5ctl --host: the same scripts as in-process, through KV5ManagerPlus. Each way runs on a
// fresh simulator of its own, so that what the two put on the wire can be compared line by
// line.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kv5ctl_child.h"
#include "manager_on_sim.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
using kv5::test::ChildProcess;
using kv5::test::TempFolder;

constexpr auto kBound = 30s;

// A whole check with a discount, the reads after it, and a failure's status.
constexpr const char* kCheck =
    "SetShowErrorMessages 0\n"
    "OpenCheck \"Відділ 1\"\n"
    "FiscalLine \"Молоко\" 1500 1000 1 1 0 0\n"
    "FiscalLineEx \"Хліб «Київ»\" 1000 2500 0 1 0 0 0 \"Знижка\" 100\n"
    "GetCheckSum\n"
    "GetLastLineTaxes\n"
    "CloseCheckEx 5000 0 0 0\n"
    "GetCheckResult\n"
    "Feed 2\n"
    "GetPrinterSerialNumber\n"
    "GetLastErrorMessage\n";

class Kv5ctlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
        ASSERT_TRUE(local_.WaitReady());
        ASSERT_TRUE(manager_.Start()) << manager_.Errors();
    }
    void TearDown() override { EXPECT_TRUE(manager_.Stop()); }

    ChildProcess::Result Run(std::vector<std::string> args, const std::string& script,
                             bool throughManager) {
        std::unique_ptr<ChildProcess> child = Kv5ctl(dir_, std::move(args));
        if (throughManager) {
            manager_.Environment(*child);
        }
        ChildProcess::Result r = child->Run(script, kBound);
        EXPECT_TRUE(r.finished) << "kv5ctl did not end within the bound";
        return r;
    }
    ChildProcess::Result InProcess(std::vector<std::string> args, const std::string& script) {
        args.insert(args.begin(), {"--device", local_.LinkPath()});
        return Run(std::move(args), script, false);
    }
    // The local manager, found by the address it publishes.
    ChildProcess::Result ThroughManager(std::vector<std::string> args, const std::string& script) {
        args.insert(args.begin(), {"--host", "localhost", "--port", "3"});
        return Run(std::move(args), script, true);
    }

    TempFolder dir_{"kv5ctl-host"};
    kv5::test::SimProcess local_;
    client::test::ManagerOnSim manager_;
};

TEST_F(Kv5ctlHostTest, AScriptPrintsAndSendsTheSameAsInProcess) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "plain");
        const std::vector<std::string> args =
            json ? std::vector<std::string>{"--json"} : std::vector<std::string>{};
        const ChildProcess::Result local = InProcess(args, kCheck);
        const ChildProcess::Result remote = ThroughManager(args, kCheck);
        EXPECT_EQ(local.exitCode, 0) << local.err;
        EXPECT_EQ(remote.exitCode, 0) << remote.err;
        EXPECT_EQ(remote.out, local.out);
        EXPECT_NE(local.out.find("GetLastErrorMessage"), std::string::npos) << local.out;
    }
    // The manager's engine ends its connection once its last client (kv5ctl) is gone; wait
    // for that before comparing, so that its last frames are in.
    ASSERT_TRUE(kv5::test::WaitUntil([&] { return manager_.EnginesEnded() == 2; }, kBound));
    EXPECT_EQ(manager_.Heard(), local_.Heard());
}

struct FailureCase {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
};

TEST_F(Kv5ctlHostTest, WhatKeepsAScriptFromRunningIsSaid) {
    const FailureCase cases[] = {
        {{"--host", "localhost", "--port", "4"},
         1,
         "kv5ctl: cannot connect on COM4 through 127.0.0.1:"},
        {{"--host", "till 2", "--port", "3"}, 2, "kv5ctl: cannot use the host 'till 2'"},
        {{"--host", "till2.invalid", "--port", "3"}, 1, "kv5ctl: no token for till2.invalid:17654"},
        {{"--host", "localhost", "--port", "3"},
         2,
         "kv5ctl: script line 1: 'PrinterInfo' looks into an engine of kv5ctl's own"},
    };
    for (const FailureCase& c : cases) {
        const ChildProcess::Result r = Run(c.args, "PrinterInfo\n", true);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace kv5::ctl::test
