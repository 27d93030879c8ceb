// korvel-sim --replay and --parent-pid, run as the real binary.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "control_client.h"
#include "cp866.h"
#include "frame_writer.h"
#include "host_line.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace kv5sim::test {
namespace {

using kv5::test::ChildProcess;
using kv5::test::SimProcess;
using kv5::test::TempFolder;
using kv5::test::WaitUntil;
using ::testing::HasSubstr;

// Expected bytes go through Cp866 and FrameWriter too, so these tests check what is answered and
// not the encoding.
Bytes frameOf(std::string_view utf8) {
    Cp866 codePage;
    return FrameWriter::encode(codePage.encode(utf8).value());
}

// lstat does not follow a symbolic link, so a link left behind with its target gone still counts
// as there.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A field log cut short: the probe, a login, a configuration and a check opened.
const std::string kLog =
    "12/15/26 09:00:00;Старт програми\n"
    "12/15/26 09:00:00;ConnectToPrinter(Password = **********, Ident = Ivanova)\n"
    "12/15/26 09:00:00;<< From Printer <<READY\n"
    "12/15/26 09:00:00;>>> To Printer >>>UPAS**********Ivanova\n"
    "12/15/26 09:00:00;<< From Printer <<READY\n"
    "12/15/26 09:00:01;>>> To Printer >>>CONF\n"
    "12/15/26 09:00:01;<< From Printer <<CONF6200000001ТОВ \"ПОЛЕ\"\n"
    "12/15/26 09:00:01;<< From Printer <<READY\n"
    "12/15/26 09:00:02;>>> To Printer >>>PREPВідділ 1\n"
    "12/15/26 09:00:02;<< From Printer <<READY\n";

class SimReplayProcess : public ::testing::Test {
protected:
    // An ASSERT here ends only start(), so tests wrap it in ASSERT_NO_FATAL_FAILURE; going on
    // after a failure would use null line and control pointers.
    void start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--replay", dir.Write("field.log", kLog)};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<SimProcess>(dir, args);
        ASSERT_TRUE(sim->WaitReady()) << sim->Errors();
        line = std::make_unique<HostLine>(sim->LinkPath());
        control = std::make_unique<ControlClient>(sim->ControlPath());
    }

    std::string replayStatus() {
        const std::string status = control->ask("status");
        // The nine characters of the marker are skipped and the value ends at the next quote, so
        // replay="ok 2/3" gives ok 2/3. Without the field the whole status is returned, and a
        // failed comparison then shows it.
        const auto at = status.find(" replay=\"");
        return at == std::string::npos ? status
                                       : status.substr(at + 9, status.find('"', at + 9) - at - 9);
    }

    // The simulator has dealt with every frame the host sent once it counts them.
    void waitForReceived(int frames) {
        EXPECT_TRUE(WaitUntil([&] {
            // The spaces on both sides make the match exact: 3 is not found in received=30.
            return control->ask("status").find(" received=" + std::to_string(frames) + " ") !=
                   std::string::npos;
        }));
    }

    // Declared first so that it is destroyed last, after the control client, the line and the
    // process that use its files.
    TempFolder dir{"korvel-sim-replay"};
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<HostLine> line;
    std::unique_ptr<ControlClient> control;
};

TEST_F(SimReplayProcess, AnswersAsLoggedAndStopsAtTheFirstDifference) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(replayStatus(), "ok 0/3");
    line->write({0x55});
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("READY")});
    // The log masks the password with ten asterisks, and ten zeros in their place are accepted as
    // the same command.
    line->write(frameOf("UPAS0000000000Ivanova"));
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("READY")});
    line->write(frameOf("CONF"));
    EXPECT_EQ(line->readFrames(2),
              (std::vector<Bytes>{frameOf("CONF6200000001ТОВ \"ПОЛЕ\""), frameOf("READY")}));
    EXPECT_EQ(replayStatus(), "ok 2/3");

    line->write(frameOf("PREPВідділ 2"));
    // No reply will come to wait for, and hasInput would be false anyway before the frame is
    // handled. The count is three, for UPAS, CONF and PREP; the probe byte is not in it.
    waitForReceived(3);
    EXPECT_FALSE(line->hasInput()) << "answered a command the log does not have";
    EXPECT_EQ(replayStatus(), "mismatch 3");
    EXPECT_THAT(sim->Log(), HasSubstr("REPLAY MISMATCH at command 3: expected PREPВідділ 1 "
                                      "(line 9), heard PREPВiддiл 2\n"));
}

TEST_F(SimReplayProcess, TheLatencyStillHoldsTheReplies) {
    ASSERT_NO_FATAL_FAILURE(start({"--latency", "300"}));
    line->write({0x55});
    EXPECT_FALSE(line->waitForInput(std::chrono::milliseconds(150))) << "before the latency";
    EXPECT_EQ(line->readFrames(1), std::vector<Bytes>{frameOf("READY")});
}

struct BadStart {
    std::string name;
    std::string log;  // written to the replay log, if not empty
    // 2 for a log whose text is wrong, 1 for a log that cannot be read.
    int status;
    std::string message;

    friend void PrintTo(const BadStart& c, std::ostream* os) { *os << c.name; }
};

class SimReplayStartFailure : public ::testing::TestWithParam<BadStart> {};

TEST_P(SimReplayStartFailure, ExplainsAndLeavesNothingBehind) {
    TempFolder dir{"korvel-sim-replay"};
    const std::string path =
        GetParam().log.empty() ? dir.PathOf("missing.log") : dir.Write("field.log", GetParam().log);
    SimProcess sim(dir, {"--replay", path});
    EXPECT_EQ(sim.WaitExit(), GetParam().status);
    EXPECT_THAT(sim.Errors(), HasSubstr(GetParam().message));
    EXPECT_FALSE(exists(sim.LinkPath()));
    EXPECT_FALSE(exists(sim.ControlPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimReplayStartFailure,
    ::testing::Values(
        BadStart{"MalformedLine", kLog + "READY\n", 2, "field.log: line 11: no time stamp"},
        BadStart{"Windows1251", kLog + "12/15/26 09:00:02;<< From Printer <<\xD0\xC5\n", 2,
                 "field.log: line 11: not UTF-8"},
        BadStart{"Missing", "", 1, "cannot read replay log"}));

// The test's process stands in for a crashed test: a shell that starts a simulator tied to
// itself, then becomes a long sleep and is killed.
TEST(SimParentPid, TheSimulatorEndsWithTheProcessThatStartedIt) {
    TempFolder dir{"korvel-sim-parent"};
    const std::string link = dir.PathOf("tty");
    // $$ is the shell's process ID and exec keeps it for sleep, so the simulator watches the very
    // process that is killed below. Its own output goes to /dev/null, which leaves the ID echoed
    // from $! as the text to read.
    ChildProcess parent("/bin/sh",
                        {"-c", std::string(KORVEL_SIM_PATH) + " --parent-pid $$ --link '" + link +
                                   "' --log '" + dir.PathOf("sim.log") +
                                   "' </dev/null >/dev/null 2>&1 & echo $!; "
                                   "exec sleep 600"});
    parent.Start();
    // The line feed shows that the whole number has arrived; stoi stops at it.
    ASSERT_TRUE(parent.WaitForOutput("\n"));
    const pid_t simPid = std::stoi(parent.Out());
    // The simulator is a grandchild, so waitpid cannot wait for it here. A pidfd becomes readable
    // when its process ends and keeps naming that process even if the number is used again.
    const int simFd = static_cast<int>(::syscall(SYS_pidfd_open, simPid, 0));
    ASSERT_GE(simFd, 0) << "the simulator is gone before its parent";
    ASSERT_TRUE(WaitUntil([&] { return exists(link); })) << dir.Read("sim.log");

    parent.Signal(SIGKILL);
    EXPECT_EQ(parent.WaitExit(), -1);
    pollfd ended{.fd = simFd, .events = POLLIN, .revents = 0};
    EXPECT_EQ(::poll(&ended, 1, static_cast<int>(kv5::test::kPatience.count())), 1)
        << "the simulator outlived its parent";
    ::close(simFd);
    EXPECT_THAT(dir.Read("sim.log"), HasSubstr("PARENT GONE"));
    EXPECT_FALSE(exists(link)) << "it stopped as on a signal, removing its link";
}

TEST(SimParentPid, AProcessThatIsNotThereStopsStartUp) {
    TempFolder dir{"korvel-sim-parent"};
    // Above any pid_max Linux allows, so never a running process.
    SimProcess sim(dir, {"--parent-pid", "999999999"});
    EXPECT_EQ(sim.WaitExit(), 1);
    EXPECT_THAT(sim.Errors(), HasSubstr("--parent-pid 999999999"));
    EXPECT_FALSE(exists(sim.LinkPath()));
}

}  // namespace
}  // namespace kv5sim::test
