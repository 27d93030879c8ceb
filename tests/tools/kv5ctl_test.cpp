// The built kv5ctl as a person or a script runs it: a child process on the simulator's line,
// with its settings in a scratch file so the user's own are never read or created.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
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

class Kv5ctlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.WaitReady()); }

    ChildProcess::Result Run(std::vector<std::string> args, const std::string& script) const {
        // First, so that a case giving its own settings file overrides it.
        args.insert(args.begin(), {"--config", config});
        ChildProcess child(KV5CTL_PATH, args);
        child.SetEnv("XDG_CONFIG_HOME", dir.PathOf("config"))
            .SetEnv("XDG_STATE_HOME", dir.PathOf("state"));
        ChildProcess::Result result = child.Run(script, kBound);
        EXPECT_TRUE(result.finished) << "kv5ctl did not end within the bound";
        return result;
    }
    ChildProcess::Result RunOnSim(std::vector<std::string> args, const std::string& script) const {
        args.insert(args.begin(), {"--device", sim.LinkPath()});
        return Run(args, script);
    }

    TempFolder dir;
    const std::string config = dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
    kv5::test::SimProcess sim;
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
    const std::string config = dir.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n");
    kv5::test::SimProcess sim({"--replies", dir.Write("replies", "UPAS = SOFTUPAS\n")});
    ASSERT_TRUE(sim.WaitReady());
    ChildProcess child(KV5CTL_PATH, {"--device", sim.LinkPath(), "--config", config});
    child.SetEnv("XDG_CONFIG_HOME", dir.PathOf("config"))
        .SetEnv("XDG_STATE_HOME", dir.PathOf("state"));
    const ChildProcess::Result r = child.Run("GetPrinterConfig\n", kBound);
    ASSERT_TRUE(r.finished) << "kv5ctl did not end within the bound";
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("(code SOFTUPAS)"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kv5::ctl::test
