/*
 * Runs script text through ScriptRunner and RemoteTarget against a FakeManager, then checks both
 * what was printed and which invokes the manager received. RemoteScriptTest holds the chain: the
 * runner calls the target, which works through a Korvel5 object and its Connection to the fake.
 * The test of the offered operations needs no connection; it compares RemoteTarget's list with the
 * in-process operations and the member table.
 */
#include "remote_target.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "kv5/client/korvel5.h"
#include "member_table.h"
#include "operation_table.h"
#include "script_runner.h"
#include "script_source.h"

namespace kv5::ctl {
namespace {

using client::test::FakeManager;
using Json = nlohmann::json;

// Wrapping one name in std::string makes this a comparison of characters even where names are
// plain char pointers. The limits count too, so that a number refused for its range in one place
// is refused in the other.
bool SameParam(const Param& a, const Param& b) {
    return std::string(a.name) == b.name && a.kind == b.kind && a.min == b.min && a.max == b.max;
}

// A script means the same line for line in-process and through a manager: each member both
// offer takes the same arguments, and only Init and Done, which kv5ctl calls itself, are
// missing from the members offered here.
TEST(RemoteTargetTest, OffersEveryMemberWithTheArgumentsTheEngineTakes) {
    std::vector<std::string> offered;
    for (const Operation& remote : RemoteTarget::Operations()) {
        offered.emplace_back(remote.name);
        const Operation* local = OperationTable::Find(remote.name);
        if (local == nullptr) {
            continue;  // the object's own members: GetPortNumber, LockPrinter, ...
        }
        // Both lists are indexed together below, so a difference in length has to end the test
        // first.
        ASSERT_EQ(local->params.size(), remote.params.size()) << remote.name;
        for (std::size_t i = 0; i < local->params.size(); ++i) {
            EXPECT_TRUE(SameParam(local->params[i], remote.params[i])) << remote.name << " " << i;
        }
    }
    std::vector<std::string> members;
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        if (m.name != "Init" && m.name != "Done") {
            members.emplace_back(m.name);
        }
    }
    // These are ordered lists, so the operations must also come in the member table's order, not
    // merely be the same set.
    EXPECT_EQ(offered, members);
}

// A script that reads from a string.
class TextScript : public ScriptSource {
public:
    explicit TextScript(const std::string& text) : in_(text) {}
    // A last line without a newline is still given as a line; once the text is used up, every
    // further call gives End.
    Next Read(std::string& line) override {
        return std::getline(in_, line) ? Next::Line : Next::End;
    }

private:
    std::istringstream in_;
};

class RemoteScriptTest : public ::testing::Test {
protected:
    static client::ConnectOptions Token() {
        client::ConnectOptions o;
        o.token = "t";
        // The fake is already running when the connection is made, so no manager has to be
        // started.
        o.startManager = false;
        return o;
    }

    // Each call makes a new runner, so line numbers begin at 1 again, but out_, err_ and the
    // manager's recorded requests carry over from call to call within a test.
    ScriptRunner::Outcome Run(const std::string& script,
                              ScriptRunner::Output output = ScriptRunner::Output::Plain) {
        TextScript text(script);
        return ScriptRunner(target_, output, out_, err_).Run(text);
    }

    // The invokes the manager was sent: member and arguments.
    std::vector<Json> Invokes() const {
        // Other kinds of request are passed over, so the expectations do not depend on what else
        // the connection sends. Each entry is an array of two: the member's name and its argument
        // array.
        std::vector<Json> calls;
        for (const Json& r : manager_.Requests()) {
            if (r["method"] == "invoke") {
                calls.push_back({r["params"]["member"], r["params"]["args"]});
            }
        }
        return calls;
    }

    // Members are built in the order declared and destroyed in reverse. The manager must therefore
    // stay first: the connection takes its host, and the connection, object and target are each
    // made from the one before.
    FakeManager manager_{[](const Json& request) {
        const Json& params = request["params"];
        // This one member answers with a failed status and a reason, to show how both are printed;
        // 2147500037 is 0x80004005, written as an unsigned number.
        if (request["method"] == "invoke" && params["member"] == "GetCheckResult") {
            return FakeManager::Response::Send(
                FakeManager::Result(request, {{"hr", 2147500037u},
                                              {"hrName", "E_FAIL"},
                                              {"reason",
                                               {{"code", "NOCHECKOPEN"},
                                                {"message", "Чек не відкрито"},
                                                {"source", "manager"}}}}));
        }
        // The other answers the tests see, such as the 7 printed for FiscalLine, come from this
        // reply.
        return FakeManager::Echo(request);
    }};
    client::Connection connection_{manager_.Host(), Token()};
    client::Korvel5 korvel_{connection_};
    RemoteTarget target_{korvel_};
    std::ostringstream out_;
    std::ostringstream err_;
};

// The script's lower-case fiscalline is printed and sent in the table's spelling. The E_FAIL from
// GetCheckResult does not stop the script: the later lines still run and the outcome is Finished.
TEST_F(RemoteScriptTest, EachLineCallsItsMemberAndPrintsAsInProcess) {
    EXPECT_EQ(Run("fiscalline \"Молоко 2,5%\" 3 1050 0 1 0 0\n"
                  "GetCheckResult\n"
                  "GetPrinterSerialNumber\n"
                  "LockPrinter 0\n"
                  "PeriodicalFiscalReportDate 2010-03-01 40238.5\n"),
              ScriptRunner::Outcome::Finished);
    EXPECT_EQ(out_.str(),
              "FiscalLine = 7\n"
              "GetCheckResult = E_FAIL (NOCHECKOPEN: Чек не відкрито)\n"
              "GetPrinterSerialNumber = \"відповідь\"\n"
              "LockPrinter = ok\n"
              "PeriodicalFiscalReportDate = ok\n");
    EXPECT_EQ(err_.str(), "");
    // Dates arrive as day numbers: 2010-03-01 becomes 40238, and 40238.5 is noon of that day.
    // Json::array() spells out an empty argument list, which empty braces would not.
    const std::vector<Json> expected = {
        {"FiscalLine", {"Молоко 2,5%", 3, 1050, 0, 1, 0, 0}},
        {"GetCheckResult", Json::array()},
        {"GetPrinterSerialNumber", Json::array()},
        {"LockPrinter", {0}},
        {"PeriodicalFiscalReportDate", {40238.0, 40238.5}},
    };
    EXPECT_EQ(Invokes(), expected);
}

struct RefusedLine {
    std::string line;
    std::string error;
};

// Refused before anything is sent, as in-process.
TEST_F(RemoteScriptTest, LinesTheManagerCannotTakeStopTheScript) {
    // 65541 is 65536 + 5, so cut down to 16 bits it would pass as a feed of 5 lines; the range has
    // to be checked on the full number.
    const RefusedLine cases[] = {
        {"Init 3 a 0000000000 0 x",
         "kv5ctl: script line 1: 'Init' is kv5ctl's own: Init from --port, --cashier and the "
         "password, Done at the end\n"},
        {"done",
         "kv5ctl: script line 1: 'done' is kv5ctl's own: Init from --port, --cashier and "
         "the password, Done at the end\n"},
        {"PrinterInfo",
         "kv5ctl: script line 1: 'PrinterInfo' looks into an engine of kv5ctl's own: only "
         "without --host\n"},
        {"Fly", "kv5ctl: script line 1: unknown operation 'Fly'\n"},
        {"Feed 65541",
         "kv5ctl: script line 1: Feed: LinesToFeed 65541 is out of range "
         "-32768..32767\n"},
    };
    for (const RefusedLine& c : cases) {
        // The stream is shared by all rows, so without this each comparison would also see the
        // messages of earlier rows.
        err_.str("");
        EXPECT_EQ(Run(c.line), ScriptRunner::Outcome::NotUnderstood) << c.line;
        EXPECT_EQ(err_.str(), c.error);
    }
    EXPECT_TRUE(Invokes().empty());
}

}  // namespace
}  // namespace kv5::ctl
