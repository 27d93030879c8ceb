// The built kv5ctl as a person or a script runs it: a child process on the simulator's line,
// with its settings in a scratch file so the user's own are never read or created.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "control_client.h"
#include "kv5ctl_child.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "temp_folder.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using kv5::test::ChildProcess;
using kv5::test::TempFolder;

// A run takes about three seconds: the engine pauses after closing the port, so that the
// register can be reached again at once.
constexpr auto kBound = 30s;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

ChildProcess::Result RunToEnd(ChildProcess& child, const std::string& script) {
    ChildProcess::Result result = child.Run(script, kBound);
    EXPECT_TRUE(result.finished) << "kv5ctl did not end within the bound";
    return result;
}

class Kv5ctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
        ASSERT_TRUE(sim.WaitReady());
        control = std::make_unique<kv5sim::test::ControlClient>(sim.ControlPath());
    }
    bool CheckOpenOnTheRegister() const {
        return kv5::test::SimRegisters(*control)["check_open"] != 0;
    }

    ChildProcess::Result Run(const std::vector<std::string>& args,
                             const std::string& script) const {
        return RunToEnd(*Kv5ctl(dir, args), script);
    }
    ChildProcess::Result RunOnSim(std::vector<std::string> args, const std::string& script) const {
        args.insert(args.begin(), {"--device", sim.LinkPath()});
        return Run(args, script);
    }

    TempFolder dir;
    kv5::test::SimProcess sim;
    std::unique_ptr<kv5sim::test::ControlClient> control;
};

TEST_F(Kv5ctlTest, PrintsEachResultAndExitsWithZero) {
    const ChildProcess::Result r = RunOnSim({}, "GetPrinterConfig\nGetPrinterKeyPosition\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The record starts with the ten-digit serial number; the key stands at R, X, Z or P.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(GetPrinterConfig = "[0-9]{10}.*")")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("GetPrinterKeyPosition = [1-4]")))
        << lines[1];
}

TEST_F(Kv5ctlTest, JsonOutputParsesLineByLine) {
    const std::string script = dir.Write("job.txt",
                                         "GetPrinterConfig\n"
                                         "# the raw line: a query and its reply\n"
                                         "LowSendMessageToPrinter 'CONF'\n"
                                         "LowGetNextPendingPrinterMessage 5000\n"
                                         "PrinterInfo\n");
    const ChildProcess::Result r = RunOnSim({"--json", "--script", script}, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<QJsonObject> objects;
    for (const std::string& line : Lines(r.out)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        ASSERT_TRUE(doc.isObject()) << line;
        objects.push_back(doc.object());
    }
    ASSERT_EQ(objects.size(), 4u) << r.out;

    const QString record = objects[0]["result"].toString();
    EXPECT_EQ(objects[0]["op"].toString(), "GetPrinterConfig");
    EXPECT_EQ(objects[1]["args"].toArray(), QJsonArray({"CONF"}));
    EXPECT_EQ(objects[2]["args"].toArray(), QJsonArray({5000}));
    EXPECT_TRUE(objects[2]["result"].toString().startsWith("CONF")) << r.out;
    // The record the engine parsed at connection agrees with the one read by the script.
    const QJsonObject info = objects[3]["result"].toObject();
    EXPECT_EQ(info["SerialNumber"].toString(), record.left(10));
    EXPECT_EQ(info["TaxRates"].toArray().size(), 8);
}

TEST_F(Kv5ctlTest, AnUnknownOperationStopsTheScriptWithTwo) {
    const ChildProcess::Result r =
        RunOnSim({}, "GetPrinterKeyPosition\n\nFoo 1\nGetPrinterConfig\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "kv5ctl: script line 3: unknown operation 'Foo'\n");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_TRUE(lines[0].starts_with("GetPrinterKeyPosition = ")) << lines[0];
}

// Like any line not understood, but for the reason: nothing of the line reaches the
// register, and the check opened before it is cancelled as the connection ends.
TEST_F(Kv5ctlTest, ANulCharacterInAnArgumentStopsTheScriptWithTwo) {
    const ChildProcess::Result r =
        RunOnSim({}, "OpenCheck 1\nFreeTextLine 0 0 0 \"ab\0cd\"\nCloseCheck\n"s);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "OpenCheck = ok\n");
    EXPECT_EQ(r.err, "kv5ctl: script line 2: a NUL character at column 23\n");
    const std::string heard = sim.Log();
    EXPECT_EQ(heard.find("RX TEXT"), std::string::npos) << heard;
    EXPECT_NE(heard.find("RX CANC"), std::string::npos) << heard;
    EXPECT_FALSE(CheckOpenOnTheRegister());
}

// The protocol log kv5ctl wrote below the scratch folder: one file, its port and day.
std::string ProtocolLog(const TempFolder& dir) {
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.PathOf("state/Zelmar JSC/KV5ManagerPlus"), ec)) {
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return {};
}

struct StopCase {
    int signal;
    int exitCode;
    std::string message;
};

// A signal while kv5ctl waits for the next line of a script whose writer keeps it open, as
// a person at a terminal or a driving program does: the wait ends at once, the open check
// is cancelled on the register, the protocol log gets its closing lines, and the status
// tells which signal it was.
TEST_F(Kv5ctlTest, ASignalCancelsTheOpenCheckAndClosesTheLog) {
    dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=1\n");
    const StopCase cases[] = {
        {SIGTERM, 143, "kv5ctl: stopped by SIGTERM\n"},
        {SIGINT, 130, "kv5ctl: stopped by SIGINT\n"},
    };
    for (const StopCase& c : cases) {
        const auto child = Kv5ctl(dir, {"--device", sim.LinkPath()});
        child->Start();
        ASSERT_TRUE(child->Write("OpenCheck 1\n"));
        ASSERT_TRUE(child->WaitForOutput("OpenCheck = ok\n", kBound)) << child->Err();
        ASSERT_TRUE(CheckOpenOnTheRegister());

        child->Signal(c.signal);
        EXPECT_EQ(child->WaitExit(kBound), c.exitCode) << child->Err();
        EXPECT_EQ(child->Err(), c.message);
        EXPECT_FALSE(CheckOpenOnTheRegister());
        const std::string log = ProtocolLog(dir);
        const std::size_t opened = log.rfind("OpenCheck(");
        ASSERT_NE(opened, std::string::npos) << log;
        EXPECT_NE(log.find("AbortCheck()", opened), std::string::npos) << log;
        EXPECT_NE(log.find(">>> To Printer >>>CANC", opened), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with(";Стоп програми\n")) << log;
    }
}

TEST_F(Kv5ctlTest, AMissingPortFailsTheConnectionWithOne) {
    const ChildProcess::Result r =
        Run({"--device", dir.PathOf("no-such-tty")}, "GetPrinterConfig\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("kv5ctl: cannot connect on " + dir.PathOf("no-such-tty")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(code PORTOPENERROR)"), std::string::npos) << r.err;
}

struct UsageCase {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the start of standard output
    std::string err;  // a part of standard error
};

// The script and settings files are checked before the line is opened: a port that cannot
// be opened would otherwise turn each of these into status 1.
TEST_F(Kv5ctlTest, CommandLineMistakesExitWithTwo) {
    const std::string noPort = dir.PathOf("no-such-tty");
    const UsageCase cases[] = {
        {{"--help"}, 0, "usage: kv5ctl", ""},
        {{}, 2, "", "kv5ctl: give the register's line"},
        {{"--device", noPort, "--script", dir.PathOf("no-such-job")},
         2,
         "",
         "cannot read the script"},
        {{"--device", noPort, "--script", dir.Path()}, 2, "", "cannot read the script"},
        {{"--device", noPort, "--config", dir.PathOf("no-such.conf")}, 2, "", "no settings file"},
    };
    for (const UsageCase& c : cases) {
        const ChildProcess::Result r = Run(c.args, "");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(Kv5ctlLoginTest, ARefusedPasswordFailsTheConnectionWithOne) {
    TempFolder dir;
    dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
    kv5::test::SimProcess sim({"--replies", dir.Write("replies", "UPAS = SOFTUPAS\n")});
    ASSERT_TRUE(sim.WaitReady());
    const ChildProcess::Result r =
        RunToEnd(*Kv5ctl(dir, {"--device", sim.LinkPath()}), "GetPrinterConfig\n");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("(code SOFTUPAS)"), std::string::npos) << r.err;
}

struct PasswordCase {
    const char* label;
    std::vector<std::string> args;
    const char* environment;  // KV5_PASSWORD, when set
    int exitCode;
    std::string err;  // the start of standard error
};

// The simulated register takes only 1111111111, so a case connects only if kv5ctl took the
// password from where it should.
TEST(Kv5ctlPasswordTest, TheFileComesFirstThenTheOptionThenTheEnvironment) {
    TempFolder dir;
    dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
    const std::string own = dir.Write("own", "1111111111\n");
    const std::string shared = dir.Write("shared", "1111111111\n");
    ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
    kv5::test::SimProcess sim({"--password", "1111111111"});
    ASSERT_TRUE(sim.WaitReady());
    const PasswordCase cases[] = {
        {"environment", {}, "1111111111", 0, ""},
        {"option over environment", {"--password", "1111111111"}, "2222222222", 0, ""},
        {"file over option", {"--password-file", own, "--password", "2222222222"}, nullptr, 0, ""},
        {"a file others may read is refused before connecting",
         {"--password-file", shared},
         "1111111111",
         2,
         "kv5ctl: the password file '" + shared + "' may be read or written by others"},
    };
    for (const PasswordCase& c : cases) {
        std::vector<std::string> args = {"--device", sim.LinkPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto child = Kv5ctl(dir, args);
        if (c.environment != nullptr) {
            child->SetEnv("KV5_PASSWORD", c.environment);
        }
        const ChildProcess::Result r = RunToEnd(*child, "GetPrinterKeyPosition\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.label << ": " << r.err;
        EXPECT_TRUE(r.err.starts_with(c.err)) << c.label << ": " << r.err;
    }
}

}  // namespace
}  // namespace kv5::ctl::test
