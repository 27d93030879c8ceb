// kv5ctl --host --legacy: scripts against the legacy application object of KV5ManagerPlus,
// locally on its own register and, through InitEx, on the register of a second manager that
// stands in for another host.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "kv5ctl_child.h"
#include "manager_on_sim.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
using kv5::test::ChildProcess;
using kv5::test::TempFolder;

// An upper limit for each wait, not a delay: a run that ends sooner returns sooner.
constexpr auto kBound = 30s;

// Gives the line without its newline, so it can be joined into a settings line, and an empty
// string if the file cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Runs two managers, each with a simulated register of its own. Scripts always talk to manager_;
// remote_ is reached only when a script names its address in InitEx.
class Kv5ctlLegacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
        ASSERT_TRUE(remote_.Start()) << remote_.Errors();
        const std::string run = remote_.Folder().PathOf("run") + "/KV5Manager/";
        const std::string url = FirstLine(run + "endpoint");  // ws://127.0.0.1:PORT/
        remoteHost_ = url.substr(5, url.size() - 6);
        // This machine's manager knows the other one's token.
        ASSERT_TRUE(manager_.Start("[RemoteHosts]\n" + remoteHost_ + "=" +
                                   FirstLine(run + "token") +
                                   // A loopback address this manager does not advertise is another
                                   // host's, with a token of its own: here nobody listens.
                                   "\n127.0.0.1=nobody-listens\n"))
            << manager_.Errors();
    }
    // Stops in the reverse order of starting, so the manager that may be connected to the other
    // one goes first. EXPECT lets the second stop run even when the first fails.
    void TearDown() override {
        EXPECT_TRUE(manager_.Stop());
        EXPECT_TRUE(remote_.Stop());
    }

    ChildProcess::Result Run(const std::string& script) {
        std::unique_ptr<ChildProcess> child = Kv5ctl(dir_, {"--host", "localhost", "--legacy"});
        // Must come after Kv5ctl, which has already pointed the runtime folder at dir_; the later
        // setting wins.
        manager_.Environment(*child);
        ChildProcess::Result r = child->Run(script, kBound);
        EXPECT_TRUE(r.finished) << "kv5ctl did not end within the bound";
        return r;
    }

    TempFolder dir_{"kv5ctl-legacy"};
    // The other host's manager first: its address goes into this one's settings.
    client::test::ManagerOnSim remote_;
    client::test::ManagerOnSim manager_;
    // Host and port without a scheme. The same text is the key under [RemoteHosts] and the InitEx
    // argument, which lets manager_ find the token for it.
    std::string remoteHost_;
};

// Follows one object from before Init until after Done. One packet at 200 makes the sum 200, and
// put_CheckSumm 5 answers ok yet leaves it at 200. The password that was set reads back only as
// "HIDDEN". Results such as -1 before Init and 0 from the second Done are ordinary answers, so the
// script goes on and exits with 0.
TEST_F(Kv5ctlLegacyTest, ALegacyScriptGetsPlainNumbersAndTexts) {
    const ChildProcess::Result r =
        Run("GetPrinterKeyPosition\n"
            "Init 3 \"Іванова\" 0000000000 0 kv5ctl\n"
            "GetPortNumber\n"
            "OpenCheck 1\n"
            "FiscalLine \"Пакет\" 1 200 0 1 0 0\n"
            "CheckSumm\n"
            "put_CheckSumm 5\n"
            "CheckSumm\n"
            "put_RegistrationModePassword 1234\n"
            "RegistrationModePassword\n"
            "ShowErrorMessages\n"
            "CloseCheck\n"
            "Done\n"
            "Done\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "GetPrinterKeyPosition = -1\n"
              "Init = 1\n"
              "GetPortNumber = 3\n"
              "OpenCheck = 1\n"
              "FiscalLine = 200\n"
              "CheckSumm = 200\n"
              "put_CheckSumm = ok\n"
              "CheckSumm = 200\n"
              "put_RegistrationModePassword = ok\n"
              "RegistrationModePassword = \"HIDDEN\"\n"
              "ShowErrorMessages = 0\n"
              "CloseCheck = 200\n"
              "Done = 1\n"
              "Done = 0\n");
}

TEST_F(Kv5ctlLegacyTest, InitExDrivesTheOtherHostsRegisterAndAnUnreachableOneGivesZero) {
    const ChildProcess::Result r = Run("InitEx 3 \"Іванова\" 0000000000 0 kv5ctl " + remoteHost_ +
                                       "\n"
                                       "OpenCheck 1\n"
                                       "AbortCheck\n"
                                       "InitEx 3 \"Іванова\" 0000000000 1 kv5ctl 127.0.0.1:1\n"
                                       "OpenCheck 1\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "InitEx = 1\n"
              "OpenCheck = 1\n"
              "AbortCheck = 1\n"
              "InitEx = 0\n"
              "OpenCheck = 0\n");
    // The script opens a check twice, but PREP is heard once on the remote register and never on
    // the local one: after the failed InitEx, OpenCheck falls back to neither register.
    EXPECT_EQ(remote_.Sim().HeardStartingWith("PREP").size(), 1u);
    EXPECT_TRUE(manager_.Sim().HeardStartingWith("PREP").empty());
    // Nobody is at this manager's screen: its boxes go to its standard error.
    EXPECT_TRUE(kv5::test::WaitUntil(
        [&] {
            // Polled because this text comes from the manager's process, not from the kv5ctl run
            // that has already ended, so it may arrive a little later.
            return manager_.Errors().find("Error connecting to KV5Manager server: 800706ba") !=
                   std::string::npos;
        },
        kBound))
        << manager_.Errors();
    EXPECT_NE(manager_.Errors().find("CoCreateInstanceEx failed: 800706ba"), std::string::npos);
}

TEST_F(Kv5ctlLegacyTest, LegacyNeedsAHost) {
    // Built directly because the fixture's Run always adds --host. The script is empty, so the
    // status can only come from the command line.
    std::unique_ptr<ChildProcess> child = Kv5ctl(dir_, {"--legacy"});
    const ChildProcess::Result r = child->Run("", kBound);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--legacy"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kv5::ctl::test
