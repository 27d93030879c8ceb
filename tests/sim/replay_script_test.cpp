/*
 * Tests how ReplayScript::parse turns the text of an engine log into replay steps, each a probe or
 * a command with the replies that followed it. Small helpers build stamped log lines, and stepsOf
 * flattens a script to rows of strings that can be compared whole. One table holds logs that must
 * parse, the other logs that must throw ReplayLogError with the right line and reason. A last test
 * counts steps against commands.
 */
#include "replay_script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv5sim {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kStamp = "12/15/26 13:53:16;";

// Log lines as the engine writes them: each text gets a time stamp and a line feed.
std::string logOf(const std::vector<std::string>& texts, std::string_view end = "\n") {
    std::string log;
    for (const std::string& text : texts) {
        log += std::string(kStamp) + text + std::string(end);
    }
    return log;
}

// Left without a time stamp for logOf to add; the bad cases also use it bare to get a line with no
// stamp or a damaged one.
std::string sent(const std::string& message) {
    return ">>> To Printer >>>" + message;
}

std::string received(const std::string& message) {
    return "<< From Printer <<" + message;
}

// A step written as "?" for a probe or the command, then its replies.
std::vector<std::vector<std::string>> stepsOf(const ReplayScript& script) {
    std::vector<std::vector<std::string>> steps;
    for (const ReplayStep& step : script.steps()) {
        // A command with no replies gives a row of one, as CANC does below.
        std::vector<std::string> row{step.probe ? "?" : step.command};
        row.insert(row.end(), step.replies.begin(), step.replies.end());
        steps.push_back(row);
    }
    return steps;
}

struct GoodLog {
    std::string name;
    std::string log;
    std::vector<std::vector<std::string>> steps;

    friend void PrintTo(const GoodLog& c, std::ostream* os) { *os << c.name; }
};

class SimReplayScriptGood : public ::testing::TestWithParam<GoodLog> {};

TEST_P(SimReplayScriptGood, ReadsTheSteps) {
    EXPECT_EQ(stepsOf(ReplayScript::parse(GetParam().log)), GetParam().steps);
}

// A reply before any command, or after a new ConnectToPrinter, belongs to a probe. Other notes
// change nothing, so replies after WaitForReadyMsg or an ERROR line still go to the command before
// them. AWindowsCopy starts with the UTF-8 byte order mark and ends its lines with CR LF, neither
// of which may reach a command or reply, while the trailing space after №5 is part of its reply.
INSTANTIATE_TEST_SUITE_P(
    Logs, SimReplayScriptGood,
    ::testing::Values(
        GoodLog{
            "ProbeAnswerBeforeTheFirstCommand",
            logOf({"Старт програми", "ConnectToPrinter(Password = ****, Ident = I)",
                   received("READY"), sent("UPAS**********Ivanova"), received("READY"),
                   "ReadPrinterInfo", sent("CONF"), received("CONF6200"), received("READY")}),
            {{"?", "READY"}, {"UPAS**********Ivanova", "READY"}, {"CONF", "CONF6200", "READY"}}},
        GoodLog{"FramesBeforeAnyNoteAnswerTheProbe",
                logOf({received("READY"), sent("CONF"), received("READY")}),
                {{"?", "READY"}, {"CONF", "READY"}}},
        GoodLog{"NotesAndErrorsAreSkipped",
                logOf({sent("ZREP1"), "WaitForReadyMsg(Timeout = 3000)", received("SOFTSLZREP"),
                       "ERROR: SOFTSLZREP", "ERROR: Переведите ключ", received("READY")}),
                {{"ZREP1", "SOFTSLZREP", "READY"}}},
        GoodLog{"ACommandWithoutAnswer",
                logOf({sent("CANC"), sent("CONF"), received("READY")}),
                {{"CANC"}, {"CONF", "READY"}}},
        GoodLog{"AReconnectProbesAgain",
                logOf({sent("CONF"), received("READY"), "Done()", "ConnectToPrinter(x)",
                       received("READY"), sent("UPAS**********A")}),
                {{"CONF", "READY"}, {"?", "READY"}, {"UPAS**********A"}}},
        GoodLog{"AProbeNobodyAnsweredIsNoStep",
                logOf({"ConnectToPrinter(x)", "ConnectToPrinter(x)", sent("CONF")}),
                {{"CONF"}}},
        GoodLog{"CyrillicAndTheTextAfterPrefixKeptWhole",
                logOf({sent("PREPВідділ 1; зміна"), received("ТОВ \"КОРВЕЛ\" №5 ")}),
                {{"PREPВідділ 1; зміна", "ТОВ \"КОРВЕЛ\" №5 "}}},
        GoodLog{"AWindowsCopy",
                "\xEF\xBB\xBF" + logOf({sent("CONF"), received("READY")}, "\r\n"),
                {{"CONF", "READY"}}},
        GoodLog{"BlankLinesAndNoFinalLineFeed",
                logOf({sent("CONF")}) + "\n\n" + std::string(kStamp) + received("READY"),
                {{"CONF", "READY"}}}));

struct BadLog {
    std::string name;
    std::string log;
    int line;
    std::string reason;

    friend void PrintTo(const BadLog& c, std::ostream* os) { *os << c.name; }
};

class SimReplayScriptBad : public ::testing::TestWithParam<BadLog> {};

TEST_P(SimReplayScriptBad, NamesTheLine) {
    try {
        ReplayScript::parse(GetParam().log);
        // FAIL returns from the test, and an exception of another type is not caught here, so it
        // fails the case too.
        FAIL() << "accepted";
    } catch (const ReplayLogError& e) {
        EXPECT_EQ(e.line(), GetParam().line) << e.what();
        EXPECT_THAT(e.what(), HasSubstr("line " + std::to_string(GetParam().line) + ": "));
        EXPECT_THAT(e.what(), HasSubstr(GetParam().reason));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, SimReplayScriptBad,
    ::testing::Values(
        BadLog{"NoTimeStamp", logOf({sent("CONF")}) + sent("CNAL") + "\n", 2, "no time stamp"},
        BadLog{"TimeStampCutShort", "12/15/26 13:53;" + sent("CONF") + "\n", 1, "no time stamp"},
        BadLog{"TimeStampWithoutSemicolon", "12/15/26 13:53:16 " + sent("CONF") + "\n", 1,
               "no time stamp"},
        BadLog{"Windows1251NotConverted", logOf({sent("CONF"), received("\xC3\xD0\xCD")}), 2,
               "not UTF-8"},
        BadLog{"OverlongUtf8", logOf({sent("PREP\xC0\xAF")}), 1, "not UTF-8"},
        BadLog{"EmptyCommand", logOf({sent("CONF"), sent("")}), 2, "an empty frame"},
        BadLog{"EmptyReply", logOf({sent("CONF"), received("")}), 2, "an empty frame"},
        BadLog{"ReplyNotInCodePage866", logOf({sent("CONF"), received("5 €")}), 2, "code page 866"},
        BadLog{"NoCommandAtAll", logOf({"Старт програми", received("READY"), "Стоп програми"}), 3,
               "no command"},
        BadLog{"Empty", "", 1, "no command"}));

TEST(SimReplayScript, CountsCommandsNotProbes) {
    const ReplayScript script =
        ReplayScript::parse(logOf({received("READY"), sent("UPAS**********A"), sent("CONF")}));
    EXPECT_EQ(script.steps().size(), 3u);
    EXPECT_EQ(script.commandCount(), 2u);
    EXPECT_EQ(script.steps()[2].line, 3) << "a command knows its line";
}

}  // namespace
}  // namespace kv5sim
