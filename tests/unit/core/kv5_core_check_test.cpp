/*
 * Drives the engine through whole checks against a scripted device and compares the commands sent,
 * the returned amounts, the running account and the errors shown. A test picks a model, scripts
 * the replies, opens a check, registers lines and closes or aborts it; a mark taken in the log
 * beforehand limits the comparison to what was sent afterwards. The scripted tax table and the tax
 * figure in the line replies together decide the expected amounts. Several tests go through
 * refusals, lost answers and a check left open on the device, where the engine and the device
 * could disagree about what was registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "code_page.h"
#include "engine_on_line.h"
#include "kv5_core.h"
#include "number_format.h"
#include "string_table.h"

namespace kv5 {
namespace {

// The engine takes and sends Windows-1251 while the literals here are UTF-8, so both arguments and
// expected commands pass through this.
std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// Tax table: А 20.00% added, Б 20.00% included, В 5.00% profit tax, Г 7.00% included;
// the rest not programmed.
const std::string kTaxes =
    "CNAL20190101 1200020190101 0200020190101 2050020190101 00700" + std::string(4 * 14, '0');

// Builds the eight tax slots of a fiscal line, six characters each, with one slot filled; rate 0
// matches none and gives 48 zeros. A block is the rate's letter, its kind and four digits of rate,
// as in А12000 for 20.00% added. The Cyrillic letter takes two bytes in UTF-8, so the width is
// right only after W().
std::string Blocks(int rate, const std::string& block) {
    std::string out;
    for (int j = 1; j <= 8; ++j) {
        out += j == rate ? block : "000000";
    }
    return out;
}

// Every model's tax table is the one above.
class CheckTest : public test::EngineOnLineTest {
protected:
    explicit CheckTest(EngineSettings settings = test::QuietSettings())
        : EngineOnLineTest(std::move(settings)) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineOnLineTest::SetUp());
        // An entry of the table is 14 characters: an eight-digit date, a space, one digit for the
        // kind (1 added, 0 included, 2 profit tax) and the rate in hundredths of a percent. So
        // 12000 means 20.00% added. Four entries are programmed and four are zeros.
        device.SetTaxes(kTaxes);
    }

    // Fiscal lines are answered with "FISC" + this figure, then READY.
    void ReportLineTaxes(long taxes) {
        // The figure is the tax the device claims to have charged on the line. With 0 the engine
        // falls back on its own calculation, so tests that want the engine's figure pass 0.
        for (const char* mnemonic : {"FISC", "BFIS", "FICD", "BFCD"}) {
            Answer(mnemonic, {"FISC" + std::to_string(taxes), "READY"});
        }
    }
};

TEST_F(CheckTest, FiscalLineCommandsAreExactForEachForm) {
    struct Case {
        const char* name;
        const test::Model* model;
        int articleMode;
        std::function<long(CKV5Core&)> line;
        // The long form has a 24-character name and a six-digit quantity, and gives one letter per
        // tax slot instead of blocks. An unused slot is 0, so a line with only its second tax set
        // sends 0А. The article takes nine digits on class 9 and four on class 7.
        std::string command;  // UTF-8
    };
    const std::string abc30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    // The short form has a 12-character name, a nine-digit sum, a nine-digit price, a five-digit
    // quantity and a digit that is 1 for whole pieces. After the tax slots comes a four-character
    // article. Divisible goods count in thousandths and the sum is rounded: 1500 at 1999 is
    // 2998.5, sent as 2999. Article 12345 fits as C345, its 12 thousands becoming one letter,
    // while one above the model's limit goes out as 0000 and the line is still sent.
    const Case cases[] = {
        {"3 x 1050 at 20% added", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLine(W("Молоко"), 3, 1050, 0, 1, 0, 0); },
         "FISCМолоко      000003150000001050000031"
         "0" +
             Blocks(1, "А12000") + "0000"},
        {"1500 thousandths at 1999", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLine(W("Сир"), 1500, 1999, 1, 2, 0, 0); },
         "FISCСир         000002999000001999015000"
         "0" +
             Blocks(2, "Б02000") + "0000"},
        {"30-character name, family 1", &test::kClass4, 0,
         [&](CKV5Core& e) { return e.FiscalLine(abc30, 1, 100, 0, 0, 0, 0); },
         "FISCABCDEFGHIJKL000000100000000100000011"
         "0" +
             Blocks(0, "") + "0000" + std::string(23, '0') + "MNOPQRSTUVWXYZ0123"},
        {"30-character name, family 0", &test::kClass0, 0,
         [&](CKV5Core& e) { return e.FiscalLine(abc30, 1, 100, 0, 0, 0, 0); },
         "FISCABCDEFGHIJKL000000100000000100000011"
         "0" +
             Blocks(0, "") + "0000"},
        {"discount with a name and an article", &test::kClass4, 0,
         [](CKV5Core& e) {
             // The discount block follows the article: a sign, a 13-character name and a
             // nine-digit amount, 23 characters in all. When a long name's remainder must follow
             // but there is no discount, 23 zeros hold the block's place.
             return e.FiscalLineEx(W("Хліб"), 2, 1000, 0, 1, 0, 5, 0, W("Знижка"), 150);
         },
         "FISCХліб        000002000000001000000021"
         "0" +
             Blocks(1, "А12000") + "0005-Знижка       000000150"},
        {"markup", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLineEx("X", 1, 1000, 0, 0, 0, 0, 1, "Extra", 50); },
         "FISCX           000001000000001000000011"
         "0" +
             Blocks(0, "") + "0000+Extra        000000050"},
        {"negative direction: no discount block", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLineEx("X", 1, 1000, 0, 0, 0, 0, -1, "D", 100); },
         "FISCX           000001000000001000000011"
         "0" +
             Blocks(0, "") + "0000"},
        {"discount above the line sum is capped", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLineEx("X", 1, 1000, 0, 0, 0, 0, 0, "D", 5000); },
         "FISCX           000001000000001000000011"
         "0" +
             Blocks(0, "") + "0000-D            000001000"},
        {"long form on class 9", &test::kClass9, 2,
         [](CKV5Core& e) { return e.FiscalLine(W("Молоко"), 3, 1050, 0, 1, 2, 12345); },
         "FICDМолоко                  000003150000001050000003"
         "10АБ000012345"},
        {"long form outside the class group", &test::kClass7, 2,
         [](CKV5Core& e) { return e.FiscalLine("X", 3, 1050, 0, 0, 1, 1234); },
         "FISCX                       000003150000001050000003"
         "100А1234"},
        {"article letter code", &test::kClass8, 1,
         [](CKV5Core& e) { return e.FiscalLine("X", 1, 100, 0, 0, 0, 12345); },
         "FISCX           000000100000000100000011"
         "0" +
             Blocks(0, "") + "C345"},
        {"article above the model's limit", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLine("X", 1, 100, 0, 0, 0, 10000); },
         "FISCX           000000100000000100000011"
         "0" +
             Blocks(0, "") + "0000"},
        {"negative quantity goes out as 0", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLine("X", -2, 100, 0, 0, 0, 0); },
         "FISCX           -000002000000001000000010" + Blocks(0, "") + "0000"},
        {"divisible goods' long name in 30-character lines", &test::kClass4, 0,
         [](CKV5Core& e) { return e.FiscalLine("SAUSAGE DOCTORS WEIGHT", 1000, 100, 1, 0, 0, 0); },
         "FISCSAUSAGE DOCT000000100000000100010000"
         "0" +
             Blocks(0, "") + "0000" + std::string(23, '0') + "ORS WEIGHT" + std::string(18, ' ') +
             "."},
    };
    ReportLineTaxes(0);
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Become(*c.model, c.articleMode));
        // Opened before the mark, so that the opening is not among the commands compared; the
        // abort at the end leaves no check open for the next case.
        ASSERT_EQ(engine.OpenCheck("1"), 1) << c.name;
        const std::size_t mark = log.Mark();
        EXPECT_GE(c.line(engine), 0) << c.name << ": " << engine.GetLastErrorCode();
        EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{W(c.command)}) << c.name;
        ASSERT_EQ(engine.AbortCheck(), 1);
    }
}

TEST_F(CheckTest, TheLineTotalCarriesTheDevicesTaxes) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ASSERT_EQ(engine.OpenCheck(W("Відділ 1")), 1);
    ReportLineTaxes(630);
    // The returned total is the line sum plus the added tax, 3 × 1050 = 3150 and 630 on top. The
    // account keeps the two apart, and only CheckTotal joins them.
    EXPECT_EQ(engine.FiscalLine(W("Молоко"), 3, 1050, 0, 1, 0, 0), 3150 + 630);
    EXPECT_EQ(engine.LineTaxes(), 630);
    EXPECT_EQ(engine.Account().CheckSum, 3150);
    EXPECT_EQ(engine.Account().CheckOnSaleTaxes, 630);
    EXPECT_EQ(engine.Account().TaxBases[0], 3150);
    EXPECT_EQ(engine.CheckTotal(), 3780);

    // A device figure within 2 of ours replaces ours; with none, ours is reported.
    ReportLineTaxes(201);
    EXPECT_EQ(engine.FiscalLine("X", 1, 1000, 0, 1, 0, 0), 1201);
    EXPECT_EQ(engine.Account().CheckOnSaleTaxes, 630 + 201);
    ReportLineTaxes(0);
    EXPECT_EQ(engine.FiscalLine("X", 1, 1000, 0, 1, 0, 0), 1200);
    EXPECT_EQ(engine.LineTaxes(), 200);
}

TEST_F(CheckTest, TheRunningAccountKeepsEachKindOfTax) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ReportLineTaxes(0);
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    engine.FiscalLine("A", 1, 1000, 0, 1, 0, 0);  // 200 added
    engine.FiscalLine("B", 1, 1200, 0, 2, 0, 0);  // 200 included
    engine.FiscalLine("C", 1, 1000, 0, 3, 0, 0);  // 50 profit tax
    // The same rate in both slots is one block on the wire, charged once by the device.
    engine.FiscalLine("D", 1, 1000, 0, 1, 1, 0);
    ASSERT_EQ(engine.SetCurrentCheckDirection(1), 1);
    engine.FiscalLine("E", 1, 500, 0, 1, 0, 0);  // a return: 100 added
    const CheckAccount& a = engine.Account();
    EXPECT_EQ(a.CheckSum, 4200);
    EXPECT_EQ(a.CheckOnSaleTaxes, 400);
    EXPECT_EQ(a.CheckIncludedTaxes, 200);
    EXPECT_EQ(a.CheckSaleIncludedTaxes, 50);
    EXPECT_EQ(a.CheckReturnSum, 500);
    EXPECT_EQ(a.CheckReturnOnSaleTaxes, 100);
    // A and D, 1000 each, make up the first rate's base. D names that rate twice but counts once.
    // The returned 500 goes to index 8, so the bases of returns are kept apart from those of sales
    // at the same rate.
    EXPECT_EQ(a.TaxBases[0], 2000);
    EXPECT_EQ(a.TaxBases[8], 500);
    // Included tax is already inside the line sums and does not appear here. Profit tax is taken
    // off, and the return goes out together with its added tax, which leaves 3950.
    EXPECT_EQ(engine.CheckTotal(), 4200 + 400 - 50 - 500 - 100);
}

TEST_F(CheckTest, RefusedLinesCancelTheCheck) {
    struct Case {
        const char* name;
        const test::Model* model;
        std::function<long(CKV5Core&)> line;
        std::string code;
    };
    // These lines are refused before anything about them is sent, so CANC is the only command in
    // the log. The result is 0, unlike the -1 of a line that failed on the device. The short
    // form's quantity field has five digits, hence 100000 as the first value too large, and there
    // are eight tax slots, hence 9 as a number no model accepts.
    const Case cases[] = {
        {"quantity 100000 in the short form", &test::kClass4,
         [](CKV5Core& e) { return e.FiscalLine("X", 100000, 1, 0, 0, 0, 0); }, "TOOBIGQTY"},
        {"tax 7 on class 7", &test::kClass7,
         [](CKV5Core& e) { return e.FiscalLine("X", 1, 1, 0, 7, 0, 0); }, "INVALIDTAX"},
        {"tax 9 anywhere", &test::kClass9,
         [](CKV5Core& e) { return e.FiscalLine("X", 1, 1, 0, 0, 9, 0); }, "INVALIDTAX"},
        {"a sum wider than its field", &test::kClass4,
         [](CKV5Core& e) { return e.FiscalLine("X", 99999, 2000000000, 0, 0, 0, 0); }, "TOOBIGSUM"},
        // A negative amount would send no block yet change the account.
        {"a negative discount", &test::kClass4,
         [](CKV5Core& e) { return e.FiscalLineEx("X", 1, 100, 0, 0, 0, 0, 0, "D", -5); },
         "NEGATIVEDISCOUNT"},
        {"a negative markup", &test::kClass9,
         [](CKV5Core& e) { return e.FiscalLineEx("X", 1, 100, 0, 0, 0, 0, 1, "D", -5); },
         "NEGATIVEDISCOUNT"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Become(*c.model));
        ASSERT_EQ(engine.OpenCheck("1"), 1);
        const std::size_t mark = log.Mark();
        EXPECT_EQ(c.line(engine), 0) << c.name;
        EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{"CANC"}) << c.name;
        EXPECT_FALSE(engine.CheckOpen()) << c.name;
        EXPECT_EQ(engine.GetLastErrorCode(), c.code) << c.name;
    }
}

// Taxes added on top push the amount due past the line sums: the guard counts them.
TEST_F(CheckTest, ALineAfterWhichTheAmountDueWouldOverflowIsRefused) {
    device.SetTaxes("CNAL20190101 10500" + std::string(7 * 14, '0'));  // А: 5.00% added
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ReportLineTaxes(0);
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    // 5% of 999999999 is 49999999.95 and the fraction is cut off, so each of the two lines brings
    // the amount due up by 1049999998.
    EXPECT_EQ(engine.FiscalLine("A", 1, 999999999, 0, 1, 0, 0), 999999999 + 49999999);
    EXPECT_EQ(engine.FiscalLine("B", 1, 999999999, 0, 1, 0, 0), 999999999 + 49999999);
    const CheckAccount before = engine.Account();
    const std::size_t mark = log.Mark();
    // The sums alone reach exactly 2^31 - 1; with 5 % on top the amount due would not fit.
    EXPECT_EQ(engine.FiscalLine("C", 1, 147483649, 0, 1, 0, 0), 0);
    EXPECT_EQ(log.SentSince(mark), std::vector<std::string>{"CANC"});
    EXPECT_EQ(engine.GetLastErrorCode(), "TOOBIGSUM");
    // The refused line never entered the account: the sum is still that of the two accepted lines,
    // even though the check has been cancelled.
    EXPECT_EQ(engine.Account().CheckSum, before.CheckSum);
    EXPECT_EQ(before.WideTotal(), 2 * (999999999LL + 49999999LL));
}

TEST_F(CheckTest, LineRepliesAreAwaitedInOrder) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    // A READY before the FISC reply and a full copy buffer do not end the wait.
    Answer("FISC", {"READY", "SOFTCOPY", "FISC  7", "READY"});
    // The tax figure may be padded with spaces, so "FISC  7" is 7 and the total 107. The full copy
    // buffer is passed over without leaving an error code.
    EXPECT_EQ(engine.FiscalLine("X", 1, 100, 0, 0, 0, 0), 107);
    EXPECT_EQ(engine.GetLastErrorCode(), "");

    Refuse("FISC");
    // A plain refusal proves that the line was not registered, so there is nothing to cancel and
    // the till may go on with the same check.
    EXPECT_EQ(engine.FiscalLine("X", 1, 100, 0, 0, 0, 0), -1);
    EXPECT_TRUE(engine.CheckOpen()) << "a failed line leaves the check open";
    EXPECT_EQ(engine.GetLastErrorCode(), "HARDPAPER");
}

// A line whose answer does not come whole: the register leaves out a part on purpose, so
// the reply wait is short.
class LineAnswerLostTest : public CheckTest {
protected:
    LineAnswerLostTest() : CheckTest(ShortReplySettings()) {}
};

// Whatever the till is told of a line must hold on the device: a line total when the device
// registered the line, and the engine's account counts it; -1 with the check cancelled when
// nothing says whether it did.
TEST_F(LineAnswerLostTest, ALineIsCountedOnlyWhenItsAnswerProvesItRegistered) {
    struct Case {
        const char* what;
        Replies line;    // the register's answer to the line
        Replies cancel;  // and to the cancel that may follow
        bool counted;
        std::vector<std::string> sentAfterLine;
        std::string logged;  // in a log line that tells what happened
    };
    const std::string& lineUnknown = StringTable::Text(3025);
    // A FISC reply, a READY or a full copy buffer each prove that the device took the line, so it
    // is counted even if the rest of the answer is lost. A paper warning proves nothing and is
    // treated like silence: the check is cancelled. If the cancel is not answered either, the
    // engine still drops the check, and the log says that it could not be cancelled.
    const Case cases[] = {
        {"READY lost after the FISC reply",
         {"FISC630"},
         {"READY"},
         true,
         {},
         "no READY after its FISC reply"},
        {"only a READY came", {"READY"}, {"READY"}, true, {}, "no FISC reply"},
        {"only the full copy buffer came", {"SOFTCOPY"}, {"READY"}, true, {}, "no FISC reply"},
        {"nothing came", {}, {"READY"}, false, {"CANC"}, lineUnknown},
        {"only a warning came", {"SOFTPAPER"}, {"READY"}, false, {"CANC"}, lineUnknown},
        {"nothing came, nor to the cancel", {}, {}, false, {"CANC"}, "could not be cancelled"},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    // Switched on so that the message box can be checked; it must appear once for a line in doubt
    // and not at all for a counted one.
    engine.SetShowErrorMessages(true);
    for (const Case& c : cases) {
        ReportLineTaxes(0);
        // Removes the cancel reply scripted by the previous case before the check is opened again.
        Forget("CANC");
        ASSERT_EQ(engine.OpenCheck("1"), 1) << c.what;
        ASSERT_EQ(engine.FiscalLine("A", 1, 1000, 0, 0, 0, 0), 1000) << c.what;
        Answer("FISC", c.line);
        Answer("CANC", c.cancel);
        const std::size_t mark = log.Mark();
        const std::size_t boxes = ui.Boxes().size();

        const long result = engine.FiscalLine(W("Молоко"), 3, 1050, 0, 1, 0, 0);

        const std::vector<std::string> sent = log.SentSince(mark);
        ASSERT_FALSE(sent.empty()) << c.what;
        // The first command sent is the fiscal line itself; what matters here is whether a cancel
        // followed it. The assertion before this keeps begin() + 1 valid.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.end()), c.sentAfterLine)
            << c.what;
        const std::vector<std::string> lines = LinesSince(mark);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.logged) != l.npos;
        })) << c.what;
        if (c.counted) {
            // The 630 is the same from either source: the device's figure in the first case, and
            // the engine's own 20% of 3150 where no FISC reply came.
            EXPECT_EQ(result, 3150 + 630) << c.what;
            EXPECT_EQ(engine.CheckTotal(), 1000 + 3150 + 630) << c.what;
            EXPECT_TRUE(engine.CheckOpen()) << c.what;
            EXPECT_EQ(ui.Boxes().size(), boxes) << c.what;
            EXPECT_EQ(engine.GetLastErrorCode(), "") << c.what;
            EXPECT_EQ(engine.CloseCheck(), 1000 + 3150 + 630) << c.what;
        } else {
            EXPECT_EQ(result, -1) << c.what;
            EXPECT_FALSE(engine.CheckOpen()) << c.what;
            EXPECT_EQ(engine.CheckTotal(), 0) << c.what;
            ASSERT_EQ(ui.Boxes().size(), boxes + 1) << c.what;
            EXPECT_EQ(ui.Boxes().back().text, lineUnknown) << c.what;
            EXPECT_EQ(engine.GetLastErrorCode(), "LINEUNKNOWN") << c.what;
            EXPECT_EQ(engine.GetLastErrorMessage(), lineUnknown) << c.what;
            // The engine knows no check: the till starts its sale again in a new one.
            const std::size_t next = log.Mark();
            // Closing now must not reach the device, since the engine holds no check to which a
            // total could belong.
            EXPECT_EQ(engine.CloseCheck(), 0) << c.what;
            EXPECT_TRUE(log.SentSince(next).empty()) << c.what;
        }
        engine.GetLastErrorMessage();
    }
}

TEST_F(CheckTest, WithoutAnOpenCheckNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    const std::size_t mark = log.Mark();
    // A line reports a missing check with -1 because 0 is its result for refused input; the other
    // calls return 0. None of them may send a command.
    EXPECT_EQ(engine.FiscalLine("X", 1, 100, 0, 0, 0, 0), -1);
    EXPECT_EQ(engine.LongName("X"), 0);
    EXPECT_EQ(engine.CloseCheckEx(100, 0, 0, 0), 0);
    EXPECT_EQ(engine.SetCurrentCheckDirection(1), 0);
    EXPECT_TRUE(log.SentSince(mark).empty());
}

TEST_F(CheckTest, ClosingSendsTheTotalsAndStoresTheResult) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ReportLineTaxes(0);
    // The closing reply carries nine ten-digit figures after the mnemonic. They come back without
    // leading zeros, joined by semicolons in CheckResult and as named attributes in
    // CheckResultXML, with the check number first.
    std::string closed = "COMP";
    for (long n : {42, 3780, 630, 0, 0, 0, 0, 0, 0}) {
        closed += NumberFormat::PadNumber(n, 10);
    }
    Answer("COMP", {closed, "READY"});
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    engine.FiscalLine("A", 3, 1050, 0, 1, 0, 0);  // 3150 + 630
    const std::size_t mark = log.Mark();
    // One kopeck short: taken as paid, the cash field corrected.
    EXPECT_EQ(engine.CloseCheckEx(3000, 779, 0, 0), 3780);
    // The engine's first closing reads the device's counters: a closing whose READY never
    // comes is judged by the check number.
    EXPECT_EQ(log.SentSince(mark), (std::vector<std::string>{"GLCN",
                                                             "COMP0000003150"
                                                             "0000000000"
                                                             "0000000000"
                                                             "0000000779"
                                                             "0000000000"
                                                             "0000003001"}));
    EXPECT_FALSE(engine.CheckOpen());
    EXPECT_EQ(engine.CheckResult(), "42;3780;630;0;0;0;0;0;0");
    EXPECT_EQ(engine.CheckResultXML(),
              "<?xml version=\"1.0\"?><kv5_check_info><check_info check_number=\"42\" "
              "total=\"3780\" onsale_taxes=\"630\" included_taxes=\"0\" saleincluded_taxes=\"0\" "
              "return=\"0\" return_onsale_taxes=\"0\" return_included_taxes=\"0\" "
              "return_saleincluded_taxes=\"0\"/></kv5_check_info>");
}

TEST_F(CheckTest, APaymentShortByTwoLeavesTheCheckOpen) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ReportLineTaxes(0);
    engine.SetShowErrorMessages(true);
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    engine.FiscalLine("A", 1, 1000, 0, 0, 0, 0);
    const std::size_t mark = log.Mark();
    // A shortfall of one kopeck is made up, but one of two is refused. The refusal comes before
    // the counters are read or COMP is sent, so the till can pay again in the same check.
    EXPECT_EQ(engine.CloseCheckEx(998, 0, 0, 0), -1);
    EXPECT_TRUE(log.SentSince(mark).empty());
    EXPECT_TRUE(engine.CheckOpen());
    EXPECT_EQ(engine.GetLastErrorCode(), "SHORTPAYMENT");
    ASSERT_FALSE(ui.Boxes().empty());
    EXPECT_EQ(ui.Boxes().back().text, StringTable::Text(3014));
    EXPECT_EQ(ui.Boxes().back().icon, UiIcon::Exclamation);
    // Paying nothing at all closes with zero totals.
    const std::size_t zero = log.Mark();
    // The result is still the amount due, 1000, although every field of COMP is zero. GLCN shows
    // up only now because the refused attempt did not send it.
    EXPECT_EQ(engine.CloseCheckEx(0, 0, 0, 0), 1000);
    EXPECT_EQ(log.SentSince(zero),
              (std::vector<std::string>{"GLCN", "COMP" + std::string(60, '0')}));
}

TEST_F(CheckTest, TheClosingRecomputesAddedTaxesPerRate) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ReportLineTaxes(0);
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    // Per line floor(199.8) = 199 three times; over the rate's base 2997: 599.4 → 599, so
    // the lines' 597 and the closing's 599 differ by 2 — CloseCheck still pays exactly.
    for (const char* name : {"A", "B", "C"}) {
        engine.FiscalLine(name, 1, 999, 0, 1, 0, 0);
    }
    EXPECT_EQ(engine.Account().CheckOnSaleTaxes, 597);
    const std::size_t mark = log.Mark();
    // The whole amount due goes into the cash field: 2997 + 599 = 3596. Had the lines' own 597
    // been used, the payment would come to 3594, two short of the recomputed amount.
    EXPECT_EQ(engine.CloseCheck(), 2997 + 599);
    EXPECT_EQ(
        log.SentSince(mark),
        (std::vector<std::string>{"GLCN", "COMP0000002997" + std::string(40, '0') + "0000003596"}));
}

TEST_F(CheckTest, OpeningShowsTheDepartmentAndAbortsAnOpenCheck) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    engine.SetShowStatusDialogs(true);
    const std::size_t mark = log.Mark();
    ASSERT_EQ(engine.OpenCheck("Department-Seventeen"), 1);
    ASSERT_EQ(engine.OpenReturnCheck("2"), 1);
    // The department name is cut to 15 characters, both on the wire and in the status window. The
    // second opening finds the first check still open and cancels it before sending its own PREP.
    EXPECT_EQ(log.SentSince(mark),
              (std::vector<std::string>{"PREPDepartment-Seve", "CANC", "PREP2"}));
    EXPECT_TRUE(engine.ReturnCheck());
    const auto history = ui.StatusHistory();
    ASSERT_FALSE(history.empty());
    ASSERT_TRUE(history.front().has_value());
    EXPECT_EQ(history.front()->operation, StringTable::Text(3000) + "Department-Seve");
}

// The person reads money in hryvnias: the running sum beside the price, both with kopecks,
// whatever the size or the sign of the amount.
TEST_F(CheckTest, TheStatusWindowShowsPriceAndSumInHryvnias) {
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    ReportLineTaxes(0);
    engine.SetShowStatusDialogs(true);
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    engine.FiscalLine("Milk", 3, 1050, 0, 1, 0, 0);
    engine.FiscalLine("Cheese", 1500, 12050, 1, 1, 0, 0);
    std::vector<std::pair<std::string, std::string>> shown;
    // The history also holds empty entries and states without goods; only those that show a line
    // are collected, in the order they appeared.
    for (const auto& state : ui.StatusHistory()) {
        if (state.has_value() && !state->goods.empty()) {
            shown.emplace_back(state->goods, state->amount);
        }
    }
    const std::string price = CodePage::Utf8ToWin1251(", Цена: ");
    const std::string sum = CodePage::Utf8ToWin1251("Сумма: ");
    const std::string quantity = CodePage::Utf8ToWin1251("\" - Кол-во: ");
    ASSERT_FALSE(shown.empty());
    // Names are shown as sent: padded to the device's width.
    EXPECT_NE(shown.back().first.find(quantity + "1.500" + price + "120.50"), std::string::npos)
        << shown.back().first;
    // Quantities of divisible goods appear with three decimals and whole pieces as a plain number.
    // The sum is that of the check so far: 212.25 with 20% on top is 254.70.
    EXPECT_EQ(shown.back().second, sum + "254.70") << "31.50 + 180.75, and rate 1's 20 % on top";
    // The line's last state: the sum after the device accepted it.
    const auto milk = std::find_if(shown.rbegin(), shown.rend(), [&](const auto& state) {
        return state.first.find(quantity + "3" + price + "10.50") != std::string::npos;
    });
    ASSERT_NE(milk, shown.rend());
    EXPECT_EQ(milk->second, sum + "37.80") << "31.50 and 20 %";
}

// An opening refused as out of order while the device holds a check the engine does not
// know of: the engine last saw check 42 closed, the device has closed up to 44 since. The
// check is cancelled and the opening sent once more, whatever that brings; a check that
// cannot be cancelled leaves the refusal standing.
TEST_F(CheckTest, AnOpeningRefusedForACheckLeftOpenIsTriedOnceMore) {
    struct Case {
        const char* what;
        std::string retry;   // the second opening's reply
        std::string cancel;  // the cancel's reply
        std::int16_t result;
        std::vector<std::string> sent;
        std::string code;
        unsigned head;
    };
    const std::string known = NumberFormat::PadNumber(42, 10);
    const Case cases[] = {
        {"cancelled, opened",
         "READY",
         "READY",
         1,
         {"PREP1", "FINF", "GLCN", "CANC", "PREP1"},
         "CHECKLEFTOPEN",
         3020},
        {"cancelled, refused again",
         "SOFTPROTOC",
         "READY",
         0,
         {"PREP1", "FINF", "GLCN", "CANC", "PREP1"},
         "CHECKLEFTOPEN;SOFTPROTOC",
         3020},
        {"not cancelled",
         "READY",
         "HARDPAPER",
         0,
         {"PREP1", "FINF", "GLCN", "CANC"},
         "CHECKLEFTOPEN;SOFTPROTOC",
         3021},
    };
    ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
    for (const Case& c : cases) {
        // The first opening is taken and closed as check 42; the device then holds one open.
        std::vector<std::string> openings = {"READY", "SOFTPROTOC", c.retry};
        // The lambda refers to openings and c, which last for one pass of the loop, so each pass
        // installs its own handler before it sends anything.
        device.SetHandler([&](const std::string& command) -> std::optional<Replies> {
            if (command.rfind("PREP", 0) == 0 && !openings.empty()) {
                const std::string reply = openings.front();
                openings.erase(openings.begin());
                return Replies{reply};
            }
            if (command.rfind("COMP", 0) == 0) {
                // Number 42 and 80 zeros make up the nine ten-digit figures of a closing reply, so
                // the engine remembers 42 as the last check it saw closed.
                return Replies{"COMP" + known + std::string(80, '0'), "READY"};
            }
            if (command == "GLCN") {
                // The first ten digits are the device's last check number. Being 44 and not the
                // remembered 42, it shows that the device went on without the engine.
                return Replies{
                    "GLCN" + NumberFormat::PadNumber(44, 10) + std::string(20, '0') + "0 00000",
                    "READY"};
            }
            if (command == "CANC") {
                return Replies{c.cancel};
            }
            return std::nullopt;
        });
        ASSERT_EQ(engine.OpenCheck("1"), 1) << c.what;
        // The result 0 is the total of a check without lines and not a sign of failure, which is
        // why the error code is tested separately right after.
        ASSERT_EQ(engine.CloseCheckEx(0, 0, 0, 0), 0) << c.what;
        ASSERT_EQ(engine.GetLastErrorCode(), "") << c.what;
        const std::size_t mark = log.Mark();
        EXPECT_EQ(engine.OpenCheck("1"), c.result) << c.what;
        // After the refusal the engine asks with FINF and GLCN before it cancels anything, and
        // PREP is repeated only if CANC was accepted. At most one retry is made, even when it is
        // refused as well.
        EXPECT_EQ(log.SentSince(mark), c.sent) << c.what;
        EXPECT_EQ(engine.CheckOpen(), c.result == 1) << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), c.code) << c.what;
        const std::string message = engine.GetLastErrorMessage();
        // Comparing rfind from position 0 with 0 means that the message starts with this text. It
        // names both numbers, 44 and 42, and a further error may follow, as in the case refused
        // again.
        EXPECT_EQ(message.rfind(StringTable::Text(c.head) + ' ' + StringTable::Text(3022) + "44" +
                                    StringTable::Text(3023) + "42.",
                                0),
                  0u)
            << c.what << ": " << message;
        // The first case ends with a check open; it has to be closed off while this pass's handler
        // and its reply list still exist.
        engine.AbortCheck();
    }
    // The last handler refers to variables that ended with the loop and must not be called any
    // more.
    device.SetHandler({});
}

}  // namespace
}  // namespace kv5
