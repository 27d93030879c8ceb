/*
 * Checks the exact command texts the engine sends for cash moves, the cutter, paper feed, the
 * clock, copies, text documents and customer displays. One table of calls runs through
 * ExpectSends; the other tests pick a device model with Become, make the calls themselves and
 * compare what the protocol log recorded since a mark. That mark is the boundary to watch: set-up
 * such as opening a check or logging in has to come before it, or its commands end up in the
 * comparison. Scripted refusals and replies show where a sequence stops, and the recorded message
 * boxes show what the user is told.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "code_page.h"
#include "engine_on_line.h"
#include "kv5_core.h"
#include "string_table.h"

namespace kv5 {
namespace {

// Windows-1251 holds each of these letters in one byte, so widths in the expected texts count
// characters: "Ціна 12,50" is 10 bytes here and takes 6 spaces to fill a line of 16, where its
// UTF-8 form would be 14 bytes long.
std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// Keeps the padding countable: "Hello" on a display line of 16 needs 16 - 5 = 11.
std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

using Call = std::function<std::int16_t(CKV5Core&)>;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class PeripheralsTest : public test::EngineOnLineTest {};

// The commands that print a document (cash in and out, the copy, the null check, the
// free-text document) go out after the device's counters are read ("GLCN"), so that one
// whose READY never comes can be told made or not.
TEST_F(PeripheralsTest, CommandTexts) {
    // No two neighbours alike, so a cut one place off shows.
    const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The alphabet has 62 characters, so 250 is four rounds (248) and then "AB". A text cut to 200
    // must end in "N" (index 199 - 3 * 62 = 13). When ESC and "@" go first they use up two of the
    // 200, so 198 characters of text remain and the last is "L".
    std::string text250;
    for (std::size_t i = 0; i < 250; ++i) {
        text250 += chars[i % chars.size()];
    }
    // Order matters here: the null check must follow the copy, as its list has no GLCN of its own.
    // In the DISp texts the first digit is the indicator (1 price, 2 sum, 3 change or cash, 0 no
    // such word). The second is 0 without a point, otherwise the digits after the point plus one:
    // "12,50" gives 3, "7.5" gives 2. The limit of ten counts the point too, so "123456789.5" is
    // cut to "123456789.", which gives 1 and nine digits padded to ten.
    const Sends cases[] = {
        {&test::kClass4,
         "cash in",
         [](CKV5Core& e) { return e.MoveCash(1, 15000); },
         {"GLCN", "CAIOI0000015000"}},
        {&test::kClass4,
         "cash out: direction 0",
         [](CKV5Core& e) { return e.MoveCash(0, 15000); },
         {"GLCN", "CAIOO0000015000"}},
        {&test::kClass4,
         "cash out: direction -1",
         [](CKV5Core& e) { return e.MoveCash(-1, 5); },
         {"GLCN", "CAIOO0000000005"}},
        {&test::kClass0, "drawer", [](CKV5Core& e) { return e.OpenCashBox(); }, {"KASS"}},
        {&test::kClass4,
         "cut, no beep",
         [](CKV5Core& e) { return e.CutAndBeep(1, 0, 1); },
         {"CUTR10"}},
        {&test::kClass8,
         "cut, no beep, partial cut",
         [](CKV5Core& e) { return e.CutAndBeep(1, 0, 1); },
         {"CUTR101"}},
        {&test::kClass4,
         "any non-zero switches on",
         [](CKV5Core& e) { return e.CutAndBeep(5, 5, 0); },
         {"CUTR11"}},
        {&test::kClass9,
         "any non-zero switches on, full cut",
         [](CKV5Core& e) { return e.CutAndBeep(5, 5, 0); },
         {"CUTR110"}},
        {&test::kClass0,
         "no cutter on first-family devices",
         [](CKV5Core& e) { return e.CutAndBeep(1, 1, 0); },
         {},
         0},
        {&test::kClass4, "feed", [](CKV5Core& e) { return e.Feed(5); }, {"FEED5"}},
        {&test::kClass4, "feed: the most", [](CKV5Core& e) { return e.Feed(255); }, {"FEED255"}},
        {&test::kClass4, "feed: too many", [](CKV5Core& e) { return e.Feed(300); }, {"FEED0"}},
        {&test::kClass4, "feed: one too many", [](CKV5Core& e) { return e.Feed(256); }, {"FEED0"}},
        {&test::kClass4, "feed: negative", [](CKV5Core& e) { return e.Feed(-1); }, {"FEED0"}},
        {&test::kClass4,
         "clock",
         [](CKV5Core& e) { return e.SetInternalTime(9, 30, 5); },
         {"CTIM093005"}},
        {&test::kClass4,
         "clock: last second",
         [](CKV5Core& e) { return e.SetInternalTime(23, 59, 59); },
         {"CTIM235959"}},
        {&test::kClass4,
         "clock: midnight",
         [](CKV5Core& e) { return e.SetInternalTime(0, 0, 0); },
         {"CTIM000000"}},
        {&test::kClass4, "copy", [](CKV5Core& e) { return e.CheckCopy(); }, {"GLCN", "COPY"}},
        // The check number is known from the counters read before the copy.
        {&test::kClass4, "null check", [](CKV5Core& e) { return e.NullCheck(); }, {"NULL"}},
        {&test::kClass4,
         "text document",
         [](CKV5Core& e) { return e.OpenTextDocument(); },
         {"CTXT"}},
        {&test::kClass4,
         "text document on the journal",
         [](CKV5Core& e) { return e.CloseTextDocument(1); },
         {"DBEG1", "GLCN", "PRTX"}},
        {&test::kClass4,
         "text document, receipt only",
         [](CKV5Core& e) { return e.CloseTextDocument(0); },
         {"DBEG0", "GLCN", "PRTX"}},
        // The text display: lines of 16.
        {&test::kClass0,
         "one line",
         [](CKV5Core& e) { return e.PutToDisplay("Hello", ""); },
         {"DISP1Hello" + Spaces(11)}},
        {&test::kClass0,
         "second line only",
         [](CKV5Core& e) { return e.PutToDisplay("", "Bye"); },
         {"DISP2Bye" + Spaces(13)}},
        {&test::kClass0,
         "long lines are cut",
         [](CKV5Core& e) { return e.PutToDisplay("ABCDEFGHIJKLMNOPQRST", "x"); },
         {"DISP1ABCDEFGHIJKLMNOP", "DISP2x" + Spaces(15)}},
        {&test::kClass0,
         "text is shown as it is",
         [](CKV5Core& e) { return e.PutToDisplay(W("Ціна 12,50"), ""); },
         {"DISP1" + W("Ціна 12,50") + Spaces(6)}},
        {&test::kClass0, "clear", [](CKV5Core& e) { return e.PutToDisplay("", ""); }, {"DISP"}},
        // The numeric display: an indicator, the point's place and ten characters.
        {&test::kClass4,
         "price, comma as point",
         [](CKV5Core& e) { return e.PutToDisplay(W("ЦЕНА"), "12,50"); },
         {"DISp13" + Spaces(6) + "1250"}},
        {&test::kClass4,
         "no word, no point",
         [](CKV5Core& e) { return e.PutToDisplay("Total: 1234", ""); },
         {"DISp00" + Spaces(6) + "1234"}},
        {&test::kClass4,
         "change",
         [](CKV5Core& e) { return e.PutToDisplay(W("СДАЧА 7.5"), ""); },
         {"DISp32" + Spaces(8) + "75"}},
        {&test::kClass4,
         "lower case, a second point ends the number",
         [](CKV5Core& e) { return e.PutToDisplay(W("сума"), "1.2.3"); },
         {"DISp22" + Spaces(8) + "12"}},
        {&test::kClass4,
         "the price word with the Latin i",
         [](CKV5Core& e) { return e.PutToDisplay(W("варт") + "i" + W("сть"), "5"); },
         {"DISp10" + Spaces(9) + "5"}},
        {&test::kClass4,
         "the price word typed in Ukrainian",
         [](CKV5Core& e) { return e.PutToDisplay(W("вартість"), "5"); },
         {"DISp10" + Spaces(9) + "5"}},
        {&test::kClass4,
         "the other price word typed in Ukrainian",
         [](CKV5Core& e) { return e.PutToDisplay(W("Ціна 12,50"), ""); },
         {"DISp13" + Spaces(6) + "1250"}},
        {&test::kClass4,
         "price before sum",
         [](CKV5Core& e) { return e.PutToDisplay("Sum", "Price 3"); },
         {"DISp10" + Spaces(9) + "3"}},
        {&test::kClass4,
         "ten digits at most",
         [](CKV5Core& e) { return e.PutToDisplay("cash", "12345678901234"); },
         {"DISp301234567890"}},
        {&test::kClass4,
         "ten characters with the point",
         [](CKV5Core& e) { return e.PutToDisplay("", "123456789.5"); },
         {"DISp01 123456789"}},
        {&test::kClass4,
         "a leading point",
         [](CKV5Core& e) { return e.PutToDisplay(".5", ""); },
         {"DISp02" + Spaces(9) + "5"}},
        {&test::kClass4,
         "no number",
         [](CKV5Core& e) { return e.PutToDisplay(W("ЦЕНА"), ""); },
         {"DISp10" + Spaces(10)}},
        {&test::kClass4, "clear", [](CKV5Core& e) { return e.PutToDisplay("", ""); }, {"DISp"}},
        {&test::kClass4,
         "external display",
         [&](CKV5Core& e) { return e.PutToExternalDisplay(text250, 0); },
         {"DIsp" + text250.substr(0, 200)}},
        {&test::kClass0,
         "external display, cleared first",
         [&](CKV5Core& e) { return e.PutToExternalDisplay(text250, -1); },
         {"DIsp\x1b@" + text250.substr(0, 198)}},
    };
    for (const Sends& c : cases) {
        // A fatal assertion inside a helper returns from the helper alone; the wrapper is what
        // ends the test, so later cases don't run on a connection left in an unknown state.
        ASSERT_NO_FATAL_FAILURE(ExpectSends(c));
    }
}

// The ranges are checked before the check is cancelled or a frame is sent, so a mistyped time
// doesn't cost the user the open check.
TEST_F(PeripheralsTest, BadTimesAreRefusedWithoutTouchingTheDevice) {
    struct Case {
        std::int16_t hours;
        std::int16_t minutes;
        std::int16_t seconds;
    };
    // Each row breaks one bound and keeps the other two values good, so a missing comparison fails
    // a row of its own. The accepted ends, 00:00:00 and 23:59:59, are covered by CommandTexts.
    const Case cases[] = {
        {24, 0, 0}, {12, 60, 0}, {12, 0, 60}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    // The message boxes counted below appear only while this is on; the end of the test turns it
    // off again.
    engine.SetShowErrorMessages(true);
    // A good time would cancel this check with CANC first, so it has to be open for the test to
    // show that a refused time leaves it alone.
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    for (const Case& c : cases) {
        const std::size_t mark = log.Mark();
        // Boxes pile up over the loop, so the count before the call is needed to show that this
        // call raised exactly one.
        const std::size_t boxes = ui.Boxes().size();
        EXPECT_EQ(engine.SetInternalTime(c.hours, c.minutes, c.seconds), 0) << c.hours;
        // Empty means that not even CANC went out.
        EXPECT_TRUE(log.SentSince(mark).empty()) << c.hours << ":" << c.minutes << ":" << c.seconds;
        EXPECT_TRUE(engine.CheckOpen());
        EXPECT_EQ(engine.GetLastErrorCode(), "INVALIDTIME");
        EXPECT_EQ(engine.GetLastErrorMessage(), StringTable::Text(3015));
        // Fatal on purpose: back() below must exist and must be the box of this call, not one left
        // by an earlier row.
        ASSERT_EQ(ui.Boxes().size(), boxes + 1);
        EXPECT_EQ(ui.Boxes().back().text, StringTable::Text(3015));
        EXPECT_EQ(ui.Boxes().back().icon, UiIcon::Exclamation);
        EXPECT_EQ(ui.Boxes().back().buttons, UiButtons::Ok);
        EXPECT_TRUE(ui.Boxes().back().systemModal);
    }
    engine.SetShowErrorMessages(false);
    const std::size_t boxes = ui.Boxes().size();
    EXPECT_EQ(engine.SetInternalTime(24, 0, 0), 0);
    // Switching the boxes off silences the box alone; the code is still recorded for the caller to
    // read.
    EXPECT_EQ(engine.GetLastErrorCode(), "INVALIDTIME");
    EXPECT_EQ(ui.Boxes().size(), boxes) << "no box when error messages are off";
}

// Three outcomes for a call made inside a check: the engine cancels the check and goes on, refuses
// the call without sending anything, or passes it on and leaves the check open.
TEST_F(PeripheralsTest, WhatAnOpenCheckMeans) {
    struct Case {
        const char* what;
        Call call;
        std::vector<std::string> sent;
        // Compared with CheckOpen after the call, which also decides whether the next row has to
        // open a new check.
        bool checkStaysOpen;
        std::int16_t result;
    };
    const Case cases[] = {
        {"a text document cancels it",
         [](CKV5Core& e) { return e.OpenTextDocument(); },
         {"CANC", "CTXT"},
         false,
         1},
        {"closing a text document cancels it",
         [](CKV5Core& e) { return e.CloseTextDocument(1); },
         {"CANC", "DBEG1", "GLCN", "PRTX"},
         false,
         1},
        {"setting the clock cancels it",
         [](CKV5Core& e) { return e.SetInternalTime(9, 30, 5); },
         {"CANC", "CTIM093005"},
         false,
         1},
        {"no copy inside a check", [](CKV5Core& e) { return e.CheckCopy(); }, {}, true, 0},
        {"cash moves are the device's business",
         [](CKV5Core& e) { return e.MoveCash(1, 100); },
         {"GLCN", "CAIOI0000000100"},
         true,
         1},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        // Rows that cancel the check leave none for the next one, so it is opened again on demand.
        // The refused copy keeps its check, and the cash move then runs inside that same check.
        if (!engine.CheckOpen()) {
            ASSERT_EQ(engine.OpenCheck("1"), 1);
        }
        // Taken after OpenCheck, so the commands that open the check stay out of the expected
        // lists.
        const std::size_t mark = log.Mark();
        EXPECT_EQ(c.call(engine), c.result) << c.what;
        EXPECT_EQ(log.SentSince(mark), c.sent) << c.what;
        EXPECT_EQ(engine.CheckOpen(), c.checkStaysOpen) << c.what;
        // Holds for the refused copy as well: it returns 0 but leaves no error code, so a caller
        // can't learn the reason from there.
        EXPECT_EQ(engine.GetLastErrorCode(), "") << c.what;
    }
}

// CloseTextDocument works in two steps, DBEG and then PRTX. A refused DBEG has to end the call,
// and the counters are not read until the start has been taken.
TEST_F(PeripheralsTest, ATextDocumentIsPrintedOnlyAfterTheDeviceTookItsStart) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    engine.SetShowStatusDialogs(true);

    // Opened by hand so that there is a window whose closing can be placed among the commands.
    engine.OpenStatusWindow(3005);
    // Given without the flag digit, yet it has to catch the DBEG1 sent below.
    Refuse("DBEG");
    std::size_t mark = log.Mark();
    EXPECT_EQ(engine.CloseTextDocument(1), 0);
    // With true the list also carries window events. No "[closed]" here means the window is still
    // up after the refusal, and no GLCN or PRTX means nothing was printed.
    EXPECT_EQ(log.SentSince(mark, true), std::vector<std::string>{"DBEG1"});
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");

    // Drops the scripted refusal so that the next DBEG is accepted; without this the second call
    // would fail like the first.
    ForgetAnswers();
    mark = log.Mark();
    EXPECT_EQ(engine.CloseTextDocument(0), 1);
    // The window left over from the refused call closes between the accepted start and the counter
    // reading.
    EXPECT_EQ(log.SentSince(mark, true),
              (std::vector<std::string>{"DBEG0", "[closed]", "GLCN", "PRTX"}));
}

TEST_F(PeripheralsTest, TheTextDisplayStopsAtARefusedLine) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass0));
    // Refuses the first line alone. DISP2 would have been accepted, so its absence below shows
    // that the engine stopped by itself.
    Refuse("DISP1");
    const std::size_t mark = log.Mark();
    EXPECT_EQ(engine.PutToDisplay("Hello", "World"), 0);
    EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{"DISP1Hello" + Spaces(11)});
}

// The class doesn't settle the display format: the same call on the same class 8 device gives text
// lines or a numeric command, depending on the "dset" reply.
TEST_F(PeripheralsTest, TheDeviceDecidesWhetherItsDisplayShowsText) {
    struct Case {
        const char* settings;  // the "dset" reply
        std::vector<std::string> sent;
    };
    // As text, "Price 12,50" (11 characters) and "Thank you" (9) are padded to 16 with 5 and 7
    // spaces. As a number the same call becomes one command with indicator 1, point place 3 and
    // the digits 1250, and "Thank you" is dropped.
    const Case cases[] = {
        {"dset200", {"DISP1Price 12,50" + Spaces(5), "DISP2Thank you" + Spaces(7)}},
        {"dset100", {"DISp13" + Spaces(6) + "1250"}},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass8));
    for (const Case& c : cases) {
        // Has to be in place before Init, because the reply is read during the connection; set
        // later, it would leave the previous row's format in force.
        Answer("dset", {c.settings});
        // The connection reads the display settings into the engine's record once logged in.
        ASSERT_EQ(engine.Init(pty.SlavePath(), "Cashier", "0000000000"), 1) << c.settings;
        // Taken after Init, so the login traffic is not compared.
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.PutToDisplay("Price 12,50", "Thank you"), 1) << c.settings;
        EXPECT_EQ(log.SentSince(mark), c.sent) << c.settings;
    }
}

}  // namespace
}  // namespace kv5
