/*
 * Checks how the engine prints reports: the command for each device class, the steps around it,
 * and what a refusal does to the result. An awaited report reads the counters, sends its command
 * and waits, while an unawaited one returns right after the send. On class 7 a report is also
 * wrapped in a switch to reports mode (SVSL2) and, when awaited, a switch back (SVSL1). The tests
 * compare the protocol log after a mark, in some cases with status window events mixed in, so the
 * order of steps is checked as well as their presence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine_on_line.h"
#include "kv5_core.h"
#include "string_table.h"

namespace kv5 {
namespace {

// Every comparison with NaN is false, so ordering a pair of dates can't move it; it stays in the
// place where it was given.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The log writes this in front of each command sent, which lets a test recognise the send among
// the other lines.
const std::string kSent = ">>> To Printer >>>";

// Builds the entry that a shown status window leaves in a timeline, so expected lists can name
// windows by message number.
std::string Status(unsigned messageId) {
    return "[status] " + StringTable::Text(messageId);
}

using Call = std::function<std::int16_t(CKV5Core&)>;

class ReportsTest : public test::EngineOnLineTest {};

// A report is a document: the device's counters are read before it ("GLCN"), so that a
// report whose READY never comes can be told made or not.
TEST_F(ReportsTest, CommandTexts) {
    // Dates are day counts from 30 December 1899 (day 0), so 40238 is 1 March 2010, 60 is 28
    // February 1900 and 61 is 1 March. The fraction is dropped towards zero: -1.25 is 29 December
    // 1899, not the 28th. Ranges are put in order before they are written, which is why minus
    // infinity, given second, comes out first. Report numbers are padded to four digits but never
    // cut, so 10000 takes five. Equal numbers send the bare command.
    const Sends cases[] = {
        {&test::kClass0,
         "range given backwards",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(12, 5); },
         {"GLCN", "IREN00050012"}},
        {&test::kClass0,
         "one Z report",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(5, 5); },
         {"GLCN", "IREN"}},
        {&test::kClass0,
         "numbers are never cut",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(10000, 1); },
         {"GLCN", "IREN000110000"}},
        {&test::kClass2,
         "class 2 keeps the old mnemonic",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(1, 2); },
         {"GLCN", "IREN00010002"}},
        {&test::kClass4,
         "classes 3-9",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(12, 5); },
         {"GLCN", "FIRN00050012"}},
        {&test::kClass9,
         "one Z report, classes 3-9",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(5, 5); },
         {"GLCN", "FIRN"}},
        {&test::kClass0,
         "March 2010",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 40268); },
         {"GLCN", "IREP2010030120100331"}},
        {&test::kClass0,
         "dates given backwards, times dropped",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40268.75, 40238.25); },
         {"GLCN", "IREP2010030120100331"}},
        {&test::kClass4,
         "dates, classes 3-9",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 40268); },
         {"GLCN", "FIRP2010030120100331"}},
        {&test::kClass0,
         "around the missing 29 February 1900",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(61, 60); },
         {"GLCN", "IREP1900022819000301"}},
        {&test::kClass0,
         "before day zero",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(-1.25, 0.5); },
         {"GLCN", "IREP1899122918991230"}},
        {&test::kClass0,
         "no date: NaN",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(kNaN, 40268); },
         {"GLCN", "IREPInvalid DateTime20100331"}},
        {&test::kClass0,
         "no date: after 9999",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 3e6); },
         {"GLCN", "IREP20100301Invalid DateTime"}},
        {&test::kClass0,
         "no date: minus infinity comes first",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40268, -kInfinity); },
         {"GLCN", "IREPInvalid DateTime20100331"}},
        {&test::kClass4,
         "X report",
         [](CKV5Core& e) { return e.XReportFromRegisters(); },
         {"GLCN", "ZREP1"}},
        {&test::kClass4, "Z report", [](CKV5Core& e) { return e.ZReport(); }, {"GLCN", "NREP"}},
        {&test::kClass4,
         "article report",
         [](CKV5Core& e) { return e.ArticleReport(); },
         {"GLCN", "ARTZ"}},
        {&test::kClass4,
         "discount report",
         [](CKV5Core& e) { return e.DiscountReport(); },
         {"GLCN", "DIZV"}},
        {&test::kClass8,
         "zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {"GLCN", "nrep"}},
        {&test::kClass9,
         "zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {"GLCN", "nrep"}},
        {&test::kClass0,
         "no zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         0},
        {&test::kClass4,
         "no zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         0},
        {&test::kClass7,
         "no zero Z report",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         0},
    };
    for (const Sends& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ExpectSends(c));
    }
}

// On the Korvel-7, with a check open and its status window showing.
TEST_F(ReportsTest, EachReportCancelsSwitchesAndShowsInItsOwnOrder) {
    struct Case {
        const char* what;
        Call call;
        // Commands and window events in one list. "[closed]" stands for any window, so its place
        // tells which one: the check's or the cancelling window first, the report's own after the
        // report command.
        std::vector<std::string> timeline;
        bool checkStaysOpen;
        // Rows leave this out unless the call is refused.
        std::int16_t result = 1;
    };
    // Shown before CANC is sent, with no "[closed]" ahead of it although the check's window is up.
    const std::string cancel = Status(3004);
    const Case cases[] = {
        {"X report",
         [](CKV5Core& e) { return e.XReportFromRegisters(); },
         {"SVSL2****", "[closed]", Status(3005), "GLCN", "ZREP1", "[closed]", "SVSL1****"},
         true},
        {"Z report",
         [](CKV5Core& e) { return e.ZReport(); },
         {cancel, "CANC", "[closed]", "SVSL2****", Status(3006), "GLCN", "NREP", "[closed]",
          "SVSL1****"},
         false},
        {"periodical by numbers",
         [](CKV5Core& e) { return e.PeriodicalFiscalReport(1, 3); },
         {cancel, "CANC", "[closed]", Status(3007), "SVSL2****", "GLCN", "FIRN00010003", "[closed]",
          "SVSL1****"},
         false},
        {"periodical by dates",
         [](CKV5Core& e) { return e.PeriodicalFiscalReportDate(40238, 40268); },
         {cancel, "CANC", "[closed]", Status(3007), "SVSL2****", "GLCN", "FIRP2010030120100331",
          "[closed]", "SVSL1****"},
         false},
        {"articles",
         [](CKV5Core& e) { return e.ArticleReport(); },
         {cancel, "CANC", "[closed]", Status(4016), "SVSL2****", "GLCN", "ARTZ", "[closed]",
          "SVSL1****"},
         false},
        {"discounts",
         [](CKV5Core& e) { return e.DiscountReport(); },
         {cancel, "CANC", "[closed]", Status(3011), "SVSL2****", "GLCN", "DIZV", "[closed]",
          "SVSL1****"},
         false},
        {"X report, not awaited",
         [](CKV5Core& e) { return e.XReportFromRegistersAsync(); },
         {"SVSL2****", "[closed]", "ZREP1"},
         true},
        {"Z report, not awaited",
         [](CKV5Core& e) { return e.ZReportAsync(); },
         {cancel, "CANC", "[closed]", "SVSL2****", "NREP"},
         false},
        {"zero Z report: not on the Korvel-7",
         [](CKV5Core& e) { return e.PrintZeroZReport(); },
         {},
         true,
         0},
    };
    // This class is the one whose reports carry the SVSL switches; the lists for classes 0, 2, 4,
    // 8 and 9 above have none.
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    engine.SetShowStatusDialogs(true);
    for (const Case& c : cases) {
        // An X report leaves the check open but closes its window. Cancelling and opening again
        // gives every row the same start.
        if (engine.CheckOpen()) {
            ASSERT_EQ(engine.AbortCheck(), 1);
        }
        ASSERT_EQ(engine.OpenCheck("1"), 1);
        // The first "[closed]" of most timelines needs a window to close, so without one the rows
        // would fail for a misleading reason.
        ASSERT_TRUE(engine.StatusWindowOpen());
        // Taken after the set-up, so the cancel, the new check and any switch out of reports mode
        // left by an unawaited row stay out of the timeline.
        const std::size_t mark = log.Mark();
        EXPECT_EQ(c.call(engine), c.result) << c.what;
        EXPECT_EQ(log.SentSince(mark, true), c.timeline) << c.what;
        EXPECT_EQ(engine.CheckOpen(), c.checkStaysOpen) << c.what;
    }
}

// A refused mode switch neither stops the report nor changes its result, and a refused report is
// still followed by the switch back, so the device isn't left in reports mode.
TEST_F(ReportsTest, TheReportsResultIsItsOwnWaitsNotTheModeSwitches) {
    struct Case {
        const char* refused;
        std::int16_t result;
    };
    const Case cases[] = {
        {"SVSL2", 1},
        {"NREP", 0},
        {"SVSL1", 1},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    engine.SetShowStatusDialogs(true);
    for (const Case& c : cases) {
        // Refusals would add up over the loop otherwise, and the second row would fail on SVSL2 as
        // well.
        ForgetAnswers();
        Refuse(c.refused);
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.ZReport(), c.result) << c.refused;
        // The same four commands whichever one is refused. There is no CANC because no check is
        // open.
        EXPECT_EQ(log.SentSince(mark),
                  (std::vector<std::string>{"SVSL2****", "GLCN", "NREP", "SVSL1****"}))
            << c.refused;
        // Set even in the rows that return 1: the code tells of the refused switch, the result of
        // the report alone. A caller can't use one in place of the other.
        EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER") << c.refused;
        // The window must go away on failure too, or it would stay on the user's screen.
        EXPECT_FALSE(engine.StatusWindowOpen()) << c.refused;
    }
}

TEST_F(ReportsTest, UnawaitedReportsReturnAtOnceAndLeaveReportsMode) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    // The device keeps the reports to itself: any wait for them would end in a time-out.
    Answer("ZREP1", {});
    Answer("NREP", {});
    const std::pair<Call, std::string> cases[] = {
        {[](CKV5Core& e) { return e.XReportFromRegistersAsync(); }, "ZREP1"},
        {[](CKV5Core& e) { return e.ZReportAsync(); }, "NREP"},
    };
    // The second row starts in the reports mode left by the first and still expects SVSL2, so the
    // switch is sent without regard to the mode already set.
    for (const auto& [call, command] : cases) {
        const std::size_t mark = log.Mark();
        EXPECT_EQ(call(engine), 1) << command;
        EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"SVSL2****", command}));
        // SentSince lists commands only; the full log lines are needed to show that nothing, such
        // as a wait, was logged after the send.
        const std::vector<std::string> lines = LinesSince(mark);
        // Fatal because back() on an empty list is undefined.
        ASSERT_FALSE(lines.empty()) << command;
        EXPECT_EQ(lines.back(), kSent + command) << "nothing after the send, no wait";
        EXPECT_EQ(engine.GetLastErrorCode(), "") << command;
    }
}

// An unawaited report returns 1 before the device has answered, so a refusal has no call to belong
// to and is reported by whichever command comes next.
TEST_F(ReportsTest, ARefusedUnawaitedReportShowsAtTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass7));
    Refuse("NREP");
    EXPECT_EQ(engine.ZReportAsync(), 1);
    // The refusal arrives after ZReportAsync has returned. Waiting for its log line keeps
    // OpenCheck from running ahead of it, which would make the test depend on timing.
    ASSERT_TRUE(log.WaitFor("<< From Printer <<HARDPAPER"));
    const std::size_t mark = log.Mark();
    // OpenCheck fails for the report's reason, not its own: the pending refusal is found before
    // anything is sent.
    EXPECT_EQ(engine.OpenCheck("1"), 0);
    EXPECT_TRUE(log.SentSince(mark).empty()) << "not even the switch back to registration mode";
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");
}

}  // namespace
}  // namespace kv5
