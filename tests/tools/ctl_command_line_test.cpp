/*
 * Checks how CtlCommandLine::Parse turns an argument list, without the program's name in front,
 * into CtlOptions or into false and an error text. The tests of accepted lists read the option
 * fields back, defaults included. The rejected ones stand in a table and are compared with the
 * whole message, so rewording a message means changing its row here.
 */
#include "ctl_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv5::ctl {
namespace {

using Args = std::vector<std::string>;

bool Parse(const Args& args, CtlOptions& options, std::string& error) {
    return CtlCommandLine::Parse(args, options, error);
}

TEST(CtlCommandLineTest, ADevicePathAloneLogsInWithTheFactoryCashier) {
    CtlOptions o;
    std::string error;
    // A failed parse ends the test here and prints its message, as the field checks below would
    // tell nothing more.
    ASSERT_TRUE(Parse({"--device", "/dev/ttyUSB0"}, o, error)) << error;
    EXPECT_EQ(o.device, "/dev/ttyUSB0");
    // 0 lies outside the range --port accepts, so it can stand for no port given.
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.cashier, "1");
    // No value differs from an empty one, which "--password=" gives.
    EXPECT_EQ(o.password, std::nullopt);
    EXPECT_EQ(o.passwordFile, "");
    EXPECT_FALSE(o.showStatus);
    EXPECT_FALSE(o.json);
    EXPECT_EQ(o.script, "");
    EXPECT_EQ(o.config, "");
}

TEST(CtlCommandLineTest, EveryOptionTakesItsValueSeparateOrJoined) {
    CtlOptions o;
    std::string error;
    // A password and a password file are both accepted and both kept, so parsing does not choose
    // between them. The space inside the joined password stays, because the whole argument is one
    // value.
    ASSERT_TRUE(Parse({"--port=12", "--cashier", "Іван", "--password=12345 7890", "--show-status",
                       "1", "--json", "--script", "job.txt", "--config=/tmp/k.conf",
                       "--password-file", "pw.txt", "--host", "till2:18000"},
                      o, error))
        << error;
    EXPECT_EQ(o.port, 12);
    EXPECT_EQ(o.device, "");
    EXPECT_EQ(o.cashier, "Іван");
    EXPECT_EQ(o.password, "12345 7890");
    EXPECT_EQ(o.passwordFile, "pw.txt");
    EXPECT_TRUE(o.showStatus);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.script, "job.txt");
    EXPECT_EQ(o.config, "/tmp/k.conf");
    EXPECT_EQ(o.host, "till2:18000");
}

TEST(CtlCommandLineTest, AnEmptyCashierOrPasswordIsPassedOn) {
    CtlOptions o;
    std::string error;
    // The empty argument after --cashier counts as its value and replaces the default "1", where a
    // missing one would be an error.
    ASSERT_TRUE(Parse({"--port", "1", "--cashier", "", "--password="}, o, error)) << error;
    EXPECT_EQ(o.cashier, "");
    EXPECT_EQ(o.password, "");
}

struct UsageErrorCase {
    Args args;
    std::string error;
};

TEST(CtlCommandLineTest, MistakesAreReported) {
    // The port's range is tried just outside both ends, with 0 and 100000. Rows about options such
    // as --json=1 or --verbose also give --port 1, so that the missing line is not the mistake
    // reported.
    const UsageErrorCase cases[] = {
        {{}, "give the register's line: --device PATH or --port N"},
        {{"--json"}, "give the register's line: --device PATH or --port N"},
        {{"--port", "1", "--device", "/dev/x"}, "give --device or --port, not both"},
        {{"--device="}, "--device takes a path"},
        {{"--port", "1", "--password-file="}, "--password-file takes a path"},
        {{"--port", "0"}, "--port takes a number from 1 to 99999, not '0'"},
        {{"--port", "100000"}, "--port takes a number from 1 to 99999, not '100000'"},
        {{"--port", "-1"}, "--port takes a number from 1 to 99999, not '-1'"},
        {{"--port", "COM3"}, "--port takes a number from 1 to 99999, not 'COM3'"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "1", "--show-status", "2"},
         "--show-status takes a number from 0 to 1, not '2'"},
        {{"--port", "1", "--json=1"}, "--json takes no value"},
        {{"--port", "1", "--verbose"}, "unknown option '--verbose'"},
        // Through a manager the line is the manager's: only its port number is named.
        {{"--host", "localhost"}, "give the manager's port to use: --port N"},
        {{"--host", "localhost", "--device", "/dev/x"},
         "--device names a line of this machine; through a manager give its --port N"},
        {{"--port", "1", "--host="},
         "--host takes a host name, HOST:PORT, or a ws:// or wss:// address"},
        {{"--port", "1", "GetPrinterConfig"},
         "unexpected argument 'GetPrinterConfig'; the script comes on standard input or --script"},
    };
    // Each row gets fresh options and a fresh error, so nothing carries over from the row before;
    // a failing row does not stop the rest.
    for (const UsageErrorCase& c : cases) {
        CtlOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CtlCommandLineTest, HelpNeedsNoPort) {
    CtlOptions o;
    std::string error;
    // The same list without --help would be empty, which the first row of the table above rejects
    // for naming no line.
    ASSERT_TRUE(Parse({"--help"}, o, error)) << error;
    EXPECT_TRUE(o.help);
}

}  // namespace
}  // namespace kv5::ctl
