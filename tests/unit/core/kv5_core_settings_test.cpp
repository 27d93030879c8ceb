/*
 * Checks the commands that change printing settings, group goods, set tax modes and print
 * barcodes. Run makes one call and gathers its result, log lines, sent commands and error state
 * into an Outcome, which the tests compare with tables of expected texts. Between them the tables
 * cover how arguments are cut, padded or replaced, which device classes accept a command, and what
 * the trace line says. Calls that send nothing here return 0 and leave the error code empty, so
 * the result is the sign of a refusal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "code_page.h"
#include "engine_on_line.h"
#include "kv5_core.h"

namespace kv5 {
namespace {

// The device texts are in Windows-1251, one byte to a letter, so substr and the padding counts
// below work in characters. On UTF-8 a cut could fall in the middle of a Cyrillic letter.
std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// What one call did, read from the protocol log: every frame is logged before it is written,
// so the record is complete when the call returns.
struct Outcome {
    std::int16_t result = 0;
    // Holds more than the sent commands, so a refused call can be shown to have logged its trace
    // line and nothing else.
    std::vector<std::string> lines;  // everything the call logged, its trace line first
    std::vector<std::string> sent;   // the command texts, Windows-1251
    std::string errorMessage;
    std::string errorCode;
};

using Call = std::function<std::int16_t(CKV5Core&)>;

class SettingsCommandsTest : public test::EngineOnLineTest {
protected:
    // The mark comes before the call and everything else is read straight after it, before another
    // call can replace the engine's last error. Set-up done before Run therefore never shows in
    // the outcome.
    Outcome Run(const Call& call) {
        const std::size_t mark = log.Mark();
        Outcome o;
        o.result = call(engine);
        o.lines = LinesSince(mark);
        o.sent = log.SentSince(mark);
        o.errorMessage = engine.GetLastErrorMessage();
        o.errorCode = engine.GetLastErrorCode();
        return o;
    }
};

// 50 distinct characters, so a cut at the wrong place shows.
const std::string kFifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";

// Covers both ends of each rule: values that pass unchanged, and values that are cut, padded, set
// to a default or refused.
TEST_F(SettingsCommandsTest, CommandTexts) {
    struct Case {
        const test::Model* model;
        const char* what;
        Call call;
        std::optional<std::string> sent;  // nullopt: refused, nothing sent
    };
    // Longer than both the 21 characters allowed for a group name and the 22 of a totals field:
    // the first is cut, the second is sent whole.
    const std::string goods = W("Бакалія та кондитерські вироби");  // 30 characters
    const Case cases[] = {
        // Head and bottom lines are as wide as the model prints them.
        {&test::kClass0, "head line, family 0",
         [&](CKV5Core& e) { return e.SetCheckHeadLine(kFifty); }, "HEAD" + kFifty.substr(0, 18)},
        {&test::kClass0, "bottom line, family 0",
         [&](CKV5Core& e) { return e.SetCheckBottomLine(kFifty); }, "BOTM" + kFifty.substr(0, 18)},
        {&test::kClass0, "alias cut to 5", [](CKV5Core& e) { return e.SetDeptAlias("ABCDEFG"); },
         "DEPTABCDE"},
        {&test::kClass0, "currency cut to 3",
         [](CKV5Core& e) { return e.SetCurrentCurrency("UAH1"); }, "SENCUAH"},
        {&test::kClass0, "on-sale taxes on", [](CKV5Core& e) { return e.SetOnSaleTaxes(1); },
         "PPOD1"},
        {&test::kClass0, "double width off",
         [](CKV5Core& e) { return e.SetPrintingDoubleWidth(0); }, "DSTR0"},
        {&test::kClass0, "messages mode", [](CKV5Core& e) { return e.CheckMessagesMode(2); },
         "TMOD2"},
        {&test::kClass1, "head line, family 0",
         [&](CKV5Core& e) { return e.SetCheckHeadLine(kFifty); }, "HEAD" + kFifty.substr(0, 18)},
        {&test::kClass2, "head line, class 2",
         [&](CKV5Core& e) { return e.SetCheckHeadLine(kFifty); }, "HEAD" + kFifty.substr(0, 36)},
        {&test::kClass2, "bottom line, class 2",
         [&](CKV5Core& e) { return e.SetCheckBottomLine(kFifty); }, "BOTM" + kFifty.substr(0, 36)},
        {&test::kClass2, "a short line is not padded",
         [](CKV5Core& e) { return e.SetCheckBottomLine(W("Дякуємо")); }, "BOTM" + W("Дякуємо")},
        {&test::kClass3, "head line, class 3",
         [&](CKV5Core& e) { return e.SetCheckHeadLine(kFifty); }, "HEAD" + kFifty.substr(0, 43)},
        {&test::kClass4, "bottom line, class 4",
         [&](CKV5Core& e) { return e.SetCheckBottomLine(kFifty); }, "BOTM" + kFifty.substr(0, 43)},
        {&test::kClass7, "head line, class 7",
         [&](CKV5Core& e) { return e.SetCheckHeadLine(kFifty); }, "HEAD" + kFifty.substr(0, 43)},
        {&test::kClass9, "head line, class 9",
         [&](CKV5Core& e) { return e.SetCheckHeadLine(kFifty); }, "HEAD" + kFifty.substr(0, 43)},
        {&test::kClass9, "short alias", [](CKV5Core& e) { return e.SetDeptAlias("AB"); }, "DEPTAB"},

        // Extra bottom lines.
        {&test::kClass9, "no line index: the bare command",
         [](CKV5Core& e) { return e.SetCheckBottomLineEx(-1, 1, 2, "text"); }, "BOTm"},
        {&test::kClass9, "line 2, journal, mode 1",
         [](CKV5Core& e) { return e.SetCheckBottomLineEx(2, 1, 1, W("Дякуємо")); },
         "BOTm211" + W("Дякуємо")},
        {&test::kClass9, "empty text: the line digit only",
         [](CKV5Core& e) { return e.SetCheckBottomLineEx(2, 1, 1, ""); }, "BOTm2"},
        {&test::kClass9, "line 12 and mode 7 become 0",
         [](CKV5Core& e) { return e.SetCheckBottomLineEx(12, 0, 7, "x"); }, "BOTm000x"},
        {&test::kClass9, "any journal flag is 1, a negative mode 0, text cut to 43",
         [&](CKV5Core& e) { return e.SetCheckBottomLineEx(9, -4, -1, kFifty); },
         "BOTm910" + kFifty.substr(0, 43)},
        {&test::kClass8, "line 0, mode 3",
         [](CKV5Core& e) { return e.SetCheckBottomLineEx(0, 0, 3, "y"); }, "BOTm003y"},

        // Print modes.
        {&test::kClass9, "discount print mode",
         [](CKV5Core& e) { return e.SetDiscountPrintMode(12); }, "NPDI12"},
        {&test::kClass9, "negative discount print mode",
         [](CKV5Core& e) { return e.SetDiscountPrintMode(-1); }, "NPDI-1"},
        {&test::kClass9, "continuous paper",
         [](CKV5Core& e) { return e.SetContinousPaperPrintMode(0); }, "NCDC0"},
        {&test::kClass9, "line printing", [](CKV5Core& e) { return e.SetLinePrintingOn(); },
         "STFL"},
        {&test::kClass9, "any non-zero turns on-sale taxes on",
         [](CKV5Core& e) { return e.SetOnSaleTaxes(-5); }, "PPOD1"},
        {&test::kClass9, "on-sale taxes off", [](CKV5Core& e) { return e.SetOnSaleTaxes(0); },
         "PPOD"},
        {&test::kClass9, "double width on", [](CKV5Core& e) { return e.SetPrintingDoubleWidth(2); },
         "DSTR1"},
        {&test::kClass9, "messages mode 3", [](CKV5Core& e) { return e.CheckMessagesMode(3); },
         "TMOD3"},
        {&test::kClass9, "messages mode 9 becomes 0",
         [](CKV5Core& e) { return e.CheckMessagesMode(9); }, "TMOD0"},
        {&test::kClass9, "negative messages mode becomes 0",
         [](CKV5Core& e) { return e.CheckMessagesMode(-1); }, "TMOD0"},

        // Groups of goods and their totals names.
        {&test::kClass9, "group name cut to 21",
         [&](CKV5Core& e) { return e.OpenGoodsGroup(goods); }, "GRBG" + goods.substr(0, 21)},
        {&test::kClass9, "group totals names padded to 22",
         [](CKV5Core& e) { return e.CloseGoodsGroup(W("Знижка"), ""); },
         "GREN" + W("Знижка") + std::string(16, ' ') + std::string(22, ' ')},
        {&test::kClass9, "a long totals name is not cut",
         [&](CKV5Core& e) { return e.CloseGoodsGroup(goods, W("Надбавка")); },
         "GREN" + goods + W("Надбавка") + std::string(14, ' ')},
        {&test::kClass8, "check totals names, discount first",
         [](CKV5Core& e) { return e.SetDiscountUpcountTotalsName("D", "U"); },
         "ZDNMD" + std::string(21, ' ') + "U" + std::string(21, ' ')},
        {&test::kClass9, "cancel the previous line", [](CKV5Core& e) { return e.Storn(); }, "STRN"},

        // Doubled tax calculation: two different taxes of 1 to 6.
        {&test::kClass9, "taxes 1 and 2", [](CKV5Core& e) { return e.SetDoubledTaxCalcMode(1, 2); },
         "NLPR" + W("АБ")},
        {&test::kClass8, "taxes 6 and 1", [](CKV5Core& e) { return e.SetDoubledTaxCalcMode(6, 1); },
         "NLPR" + W("ЕА")},
        {&test::kClass9, "the same tax twice",
         [](CKV5Core& e) { return e.SetDoubledTaxCalcMode(2, 2); }, std::nullopt},
        {&test::kClass9, "tax 0", [](CKV5Core& e) { return e.SetDoubledTaxCalcMode(0, 3); },
         std::nullopt},
        {&test::kClass9, "tax 7", [](CKV5Core& e) { return e.SetDoubledTaxCalcMode(3, 7); },
         std::nullopt},

        // Barcodes: the type is never sent.
        {&test::kClass9, "type 5, below, no journal",
         [](CKV5Core& e) { return e.PrintBarcode(5, 1, 0, "123"); }, "PCOD1000123"},
        {&test::kClass9, "empty barcode", [](CKV5Core& e) { return e.PrintBarcode(0, 0, 0, ""); },
         "PCOD0000000"},
        {&test::kClass9, "20 digits cut to 17",
         [](CKV5Core& e) { return e.PrintBarcode(0, 0, 1, "12345678901234567890"); },
         "PCOD010" + std::string("12345678901234567")},
        {&test::kClass8, "4 digits as they are",
         [](CKV5Core& e) { return e.PrintBarcode(3, 0, 0, "4820"); }, "PCOD0004820"},
        {&test::kClass9, "flags written as numbers",
         [](CKV5Core& e) { return e.PrintBarcode(0, 2, -1, "12345"); }, "PCOD2-1012345"},
    };
    // Remembers the model in use so that Become runs only when a row names another one. Comparing
    // addresses is enough because rows point at the shared model objects; keeping rows of one
    // model together saves reconnections.
    const test::Model* current = nullptr;
    for (const Case& c : cases) {
        if (current != c.model) {
            ASSERT_NO_FATAL_FAILURE(Become(*c.model));
            current = c.model;
        }
        const Outcome o = Run(c.call);
        // The same call appears under several models, so a failure message needs the model's name
        // to be traced to its row.
        const std::string label = std::string(c.model->name) + ": " + c.what;
        if (c.sent) {
            EXPECT_EQ(o.result, 1) << label;
            // Compares the whole list, so an extra command before or after the expected one fails
            // the row too.
            EXPECT_EQ(o.sent, std::vector<std::string>{*c.sent}) << label;
            EXPECT_EQ(o.errorCode, "") << label << ": the device answered READY";
        } else {
            EXPECT_EQ(o.result, 0) << label;
            // The rows without a text are the tax pairs (2, 2), (0, 3) and (3, 7). They are turned
            // down before sending, even though class 9 knows the command.
            EXPECT_TRUE(o.sent.empty()) << label;
            EXPECT_EQ(o.errorCode, "") << label;
        }
    }
}

// On any other model these calls must do nothing but trace: no frame goes out, since the refusal
// is made in the engine and not by the device.
TEST_F(SettingsCommandsTest, ExtendedCommandsExistOnlyOnClassesEightAndNine) {
    struct Case {
        const char* what;
        Call call;
        std::string sent;  // on classes 8 and 9
    };
    // Arguments here are plain and valid, so on other models a 0 can only come from the model
    // check. Two empty totals names still send 2 * 22 = 44 spaces.
    const Case cases[] = {
        {"extra bottom line", [](CKV5Core& e) { return e.SetCheckBottomLineEx(1, 0, 0, "x"); },
         "BOTm100x"},
        {"line printing", [](CKV5Core& e) { return e.SetLinePrintingOn(); }, "STFL"},
        {"discount print mode", [](CKV5Core& e) { return e.SetDiscountPrintMode(1); }, "NPDI1"},
        {"continuous paper", [](CKV5Core& e) { return e.SetContinousPaperPrintMode(1); }, "NCDC1"},
        {"open group", [](CKV5Core& e) { return e.OpenGoodsGroup("G"); }, "GRBGG"},
        {"close group", [](CKV5Core& e) { return e.CloseGoodsGroup("", ""); },
         "GREN" + std::string(44, ' ')},
        {"cancel line", [](CKV5Core& e) { return e.Storn(); }, "STRN"},
        {"totals names", [](CKV5Core& e) { return e.SetDiscountUpcountTotalsName("", ""); },
         "ZDNM" + std::string(44, ' ')},
        {"doubled taxes", [](CKV5Core& e) { return e.SetDoubledTaxCalcMode(1, 2); },
         "NLPR" + W("АБ")},
        {"barcode", [](CKV5Core& e) { return e.PrintBarcode(0, 0, 0, "1234"); }, "PCOD0001234"},
    };
    // Runs over the whole list of models, so one added to kAllModels is tested here without
    // further work.
    for (const test::Model* model : test::kAllModels) {
        ASSERT_NO_FATAL_FAILURE(Become(*model));
        // Both family and class are compared; class 8 or 9 alone wouldn't do for a model of
        // another family.
        const bool known = model->family == 1 && (model->modelClass == 8 || model->modelClass == 9);
        for (const Case& c : cases) {
            const Outcome o = Run(c.call);
            const std::string label = std::string(model->name) + ": " + c.what;
            if (known) {
                EXPECT_EQ(o.result, 1) << label;
                EXPECT_EQ(o.sent, std::vector<std::string>{c.sent}) << label;
                // Skips the refusal checks below, which are meant for the other models.
                continue;
            }
            EXPECT_EQ(o.result, 0) << label;
            // The trace is written before the model is checked, so one line is expected and not
            // zero.
            EXPECT_EQ(o.lines.size(), 1u) << label << ": the trace line and nothing else";
            EXPECT_TRUE(o.sent.empty()) << label;
            // A caller sees just the 0: an unsupported command leaves neither a message nor a code
            // behind.
            EXPECT_EQ(o.errorMessage, "") << label;
            EXPECT_EQ(o.errorCode, "") << label;
        }
    }
}

// The trace shows what the caller passed, before any cutting or replacing, so a log reader can
// tell a wrong argument from a changed one.
TEST_F(SettingsCommandsTest, EachOperationTracesItsArgumentsFirst) {
    struct Case {
        Call call;
        std::string trace;
    };
    // Values that CommandTexts sees altered appear here as given: journal flag 2 is traced as 2
    // though it would be sent as 1, messages mode 9 stays 9, and barcode type 5 is traced though
    // it is never sent. The tax pair (3, 7) is refused and still traced. Mode 100000 doesn't fit
    // in 16 bits, so it also shows that the number isn't narrowed on the way. The texts are
    // compared byte for byte, so any change of wording in the trace has to be made here too.
    const Case cases[] = {
        {[](CKV5Core& e) { return e.SetDeptAlias(W("Відділ1")); },
         W("SetDeptAlias(Alias = Відділ1)")},
        {[](CKV5Core& e) { return e.SetCheckHeadLine("Shop"); }, "SetCheckHeadLine(Text = Shop)"},
        {[](CKV5Core& e) { return e.SetCheckBottomLine("Bye"); }, "SetCheckBottomLine(Text = Bye)"},
        {[](CKV5Core& e) { return e.SetCheckBottomLineEx(-1, 2, 3, "t"); },
         "SetCheckBottomLineEx(LineIndex = -1, PrintOnJornal = 2, PrintMode = 3, Text = t)"},
        {[](CKV5Core& e) { return e.SetLinePrintingOn(); }, "SetLinePrintingOn()"},
        {[](CKV5Core& e) { return e.SetDiscountPrintMode(-7); }, "SetDiscountPrintMode(Mode = -7)"},
        {[](CKV5Core& e) { return e.SetContinousPaperPrintMode(100000); },
         "SetContinousPaperPrintMode(Mode = 100000)"},
        {[](CKV5Core& e) { return e.OpenGoodsGroup("G1"); }, "OpenGoodsGroup(szGroupName = G1)"},
        // Written without the closing parenthesis.
        {[](CKV5Core& e) { return e.CloseGoodsGroup("D", "U"); },
         "CloseGoodsGroup(szDiscountTotalsName = D, szUpcountTotalsName = U"},
        {[](CKV5Core& e) { return e.SetCurrentCurrency("UAH"); },
         "SetCurrentCurrency(szCurrencyName = UAH"},
        {[](CKV5Core& e) { return e.Storn(); }, "Storn()"},
        {[](CKV5Core& e) { return e.SetDiscountUpcountTotalsName("D", "U"); },
         "SetDiscountUpcountTotalsName(szDiscountTotalsName = D, szUpcountTotalsName = U)"},
        {[](CKV5Core& e) { return e.SetDoubledTaxCalcMode(3, 7); },
         "SetDoubledTaxCalcMode(Tax1Index = 3, Tax2Index = 7)"},
        {[](CKV5Core& e) { return e.PrintBarcode(5, 1, 0, "123"); },
         "PrintBarcode(BarcodeType = 5, PlaceBelowFiscalPart = 1, PrintOnJornal = 0, "
         "szBarcode = 123)"},
        {[](CKV5Core& e) { return e.SetOnSaleTaxes(-1); }, "SetOnSaleTaxes(On = -1)"},
        {[](CKV5Core& e) { return e.SetPrintingDoubleWidth(1); },
         "SetPrintingDoubleWidth(DoubleWidth = 1)"},
        {[](CKV5Core& e) { return e.CheckMessagesMode(9); }, "CheckMessagesMode(Mode = 9)"},
    };
    // Class 9 accepts every command in the table, so one connection serves all the rows.
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass9));
    for (const Case& c : cases) {
        const Outcome o = Run(c.call);
        // Fatal because front() on an empty list is undefined.
        ASSERT_FALSE(o.lines.empty()) << c.trace;
        // Being first matters more than being present: the commands and answers that follow in the
        // log are read as belonging to this call.
        EXPECT_EQ(o.lines.front(), c.trace);
    }
}

// Changing the messages mode ends a check in progress; a caller who still needs the check has to
// close it before making this call.
TEST_F(SettingsCommandsTest, MessagesModeCancelsAnOpenCheckFirst) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass9));
    ASSERT_EQ(engine.OpenCheck(W("Бакалея")), 1);
    // Makes sure there is a check to cancel; without it, a missing CANC below could be blamed on
    // the wrong step.
    ASSERT_TRUE(engine.CheckOpen());
    // The check was opened outside Run, so the outcome holds only what the mode change itself
    // sent.
    const Outcome o = Run([](CKV5Core& e) { return e.CheckMessagesMode(1); });
    EXPECT_EQ(o.result, 1);
    // The order is the point: the check is cancelled while the old mode still applies, and TMOD1
    // follows.
    EXPECT_EQ(o.sent, (std::vector<std::string>{"CANC", "TMOD1"}));
    // The engine's own record has to agree with the CANC it sent, or later calls would act as if
    // the check were still open.
    EXPECT_FALSE(engine.CheckOpen());
}

}  // namespace
}  // namespace kv5
