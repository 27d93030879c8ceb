// Whole checks through the device, command by command as a host sends them: the replies,
// the fiscal registers afterwards, the refusals, and the paper tape.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device.h"
#include "fields.h"
#include "fixed_clock.h"
#include "model_catalog.h"
#include "register_report.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Replies = std::vector<std::string>;

// The KV-620's rates: А 20% and Б 7% included, В 0%, Г 5% on top, Д 18% profit tax.
const std::string kBread =  // 3 × 10.50 at А
    test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0000"});
// The flag after the quantity says how to read it: with 0 it is in thousandths, so 01500 is 1.500,
// and with 1 it is whole pieces. 1.500 × 19.99 = 29.985, which goes out as 29.99.
const std::string kCheese =  // 1.500 × 19.99 at Б and Г
    test::fields({"FISC", "Сир         ", "000002999", "000001999", "01500", "0", "0", "000000",
                  "Б00700", "000000", "Г10500", "000000", "000000", "000000", "000000", "0000"});
// Tax is taken on 18.50, the sum after the discount. The price fields still say 20.00, and the
// tail of sign, name and amount carries the 1.50.
const std::string kWater =  // 2 × 10.00 at Г, 1.50 off
    test::fields({"FISC", "Вода        ", "000002000", "000001000", "00002", "1", "0", "000000",
                  "000000", "000000", "Г10500", "000000", "000000", "000000", "000000", "0000", "-",
                  "Знижка 5%    ", "000000150"});
// Profit tax comes out of what the customer pays: 18% of 50.00 takes 9.00 off the due when the
// check closes.
const std::string kTicket =  // 1 × 50.00 at Д
    test::fields({"FISC", "Лото        ", "000005000", "000005000", "00001", "1", "0", "000000",
                  "000000", "000000", "000000", "Д21800", "000000", "000000", "000000", "0000"});
// Both rates apply to the whole 21.00: 3.50 is inside the price at А, and 1.05 goes on top at Г.
const std::string kBreadBack =  // 2 × 10.50 returned, at А and Г
    test::fields({"BFIS", "Хліб        ", "000002100", "000001050", "00002", "1", "0", "А02000",
                  "000000", "000000", "Г10500", "000000", "000000", "000000", "000000", "0000"});

// The four sale lines: 129.99 of goods; А 31.50, Б 29.99, Г 29.99 + 18.50, Д 50.00.
const std::vector<std::string> kSaleLines{kBread, kCheese, kWater, kTicket};
// The first field states the goods before taxes, 129.99, which the register compares with its own
// sum. The last is the cash handed over, more than the 123.41 due.
const std::string kPayWith200 = test::fields(
    {"COMP", "0000012999", "0000000000", "0000000000", "0000000000", "0000000000", "0000020000"});

// A device on a fixed clock with its tape, built anew for each test. Classes below derive from it
// to run the same helpers against another model or a changed one.
class SimCheck : public ::testing::Test {
protected:
    // Takes a whole model rather than a name, so that a derived fixture can pass one whose rates
    // it has altered.
    explicit SimCheck(const DeviceModel& model = ModelCatalog::find("KV-620"))
        : device(model, test::fixedTime) {
        device.setPrinter([this](std::string_view text) { tape += text; });
    }

    Replies say(const std::string& command) { return device.answer(command); }

    // The ASSERT macros return from this function only: the remaining commands are skipped, but
    // the test that called it carries on.
    void sayAll(const std::vector<std::string>& commands) {
        for (const std::string& command : commands) {
            const Replies replies = say(command);
            ASSERT_FALSE(replies.empty()) << command;
            ASSERT_EQ(replies.back(), "READY") << command;
        }
    }

    // Padded with a space at both ends so that every pair, the first and last included, can be
    // searched for as a whole word.
    std::string registers() const {
        return " " + RegisterReport::describe(device.state(), device.taxes()) + " ";
    }

    Device device;
    std::string tape;
};

TEST_F(SimCheck, ASaleCheckClosesWithItsNineNumbers) {
    sayAll({"PREP01"});
    sayAll(kSaleLines);
    // Due: 129.99 + 2.42 on top (Г: 48.49 × 5%, half up) − 9.00 profit tax (Д).
    EXPECT_EQ(say(kPayWith200), (Replies{"COMP"
                                         "0000000313"  // the KV-620's last check was 312
                                         "0000012341"  // due
                                         "0000000242"  // on top
                                         "0000000722"  // included: А 5.25, Б 1.97 (up)
                                         "0000000900"  // profit tax
                                         "0000000000"  // returns
                                         "0000000000"
                                         "0000000000"
                                         "0000000000",
                                         "READY"}));
    EXPECT_FALSE(device.checkOpen());
    // The answer starts with the last check, 313, and the last document, 331; closing one check
    // has moved both on by one.
    EXPECT_EQ(say("GLCN"), (Replies{"GLCN0000000313000000033100000000141 00000", "READY"}));
}

TEST_F(SimCheck, ADayOfASaleAndAReturnAddsUpInTheRegisters) {
    sayAll({"PREP01"});
    sayAll(kSaleLines);
    sayAll({kPayWith200});
    sayAll({"PREP01"});
    // A return line is answered with FISC too, and its tax on top, 1.05, carries no sign.
    EXPECT_EQ(say(kBreadBack), (Replies{"FISC105", "READY"}));
    // 21.00 back with 1.05 on top: 22.05 paid out; the cash field carries no sign.
    EXPECT_EQ(say(test::fields({"COMP", "0000000000", "0000002100", "0000000000", "0000000000",
                                "0000000000", "0000002205"})),
              (Replies{"COMP"
                       "0000000314"
                       "-000002205"
                       "0000000000"
                       "0000000000"
                       "0000000000"
                       "0000002100"
                       "0000000105"
                       "0000000350"  // А: 21.00 × 20/120
                       "0000000000",
                       "READY"}));
    // Cash is 123.41 − 22.05 = 101.36. Sales and returns are kept apart and never netted. The
    // cheese counts under both its rates, so the turnovers by rate add up to 159.98, which is
    // 29.99 more than the sales of 129.99.
    const std::string all = registers();
    // The leading space matters: without it included_taxes=722 could be matched inside a
    // return_included_taxes pair.
    for (const char* pair : {" checks=2 ",
                             " last_check=314 ",
                             " last_document=332 ",
                             " cash=10136 ",
                             " check_open=no ",
                             " sales=12999 ",
                             " returns=2100 ",
                             " on_sale_taxes=242 ",
                             " included_taxes=722 ",
                             " profit_taxes=900 ",
                             " return_on_sale_taxes=105 ",
                             " return_included_taxes=350 ",
                             " return_profit_taxes=0 ",
                             " sales_1=3150 ",
                             " returns_1=2100 ",
                             " included_tax_1=525 ",
                             " return_included_tax_1=350 ",
                             " sales_2=2999 ",
                             " included_tax_2=197 ",
                             " sales_4=4849 ",
                             " returns_4=2100 ",
                             " on_sale_tax_4=242 ",
                             " return_on_sale_tax_4=105 ",
                             " sales_5=5000 ",
                             " profit_tax_5=900 "}) {
        EXPECT_THAT(all, HasSubstr(pair));
    }
    EXPECT_THAT(all, Not(HasSubstr("_6="))) << "a rate that is not programmed";
}

// The label names the test, the command is sent into a freshly opened check, and the reply is the
// line expected before READY.
struct LineTaxCase {
    std::string label;
    std::string command;
    std::string reply;

    friend void PrintTo(const LineTaxCase& c, std::ostream* os) { *os << c.label; }
};

class SimLineTax : public SimCheck, public ::testing::WithParamInterface<LineTaxCase> {};

// Each line's answer carries the taxes it adds on top, rounded down, after its discount.
TEST_P(SimLineTax, FiscalLineAnswersWithItsTaxOnTop) {
    // Without an open check the line would be refused with SOFTPROTOC.
    sayAll({"PREP01"});
    EXPECT_EQ(say(GetParam().command), (Replies{GetParam().reply, "READY"}));
}

// Rounding down shows in two cases: 5% of 29.99 is 1.4995, answered 149, and 5% of 18.50 is 0.925,
// answered 92. The closing rounds half up instead, so a check's tax can differ from the sum of its
// line answers. Included and profit taxes answer 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, SimLineTax,
    ::testing::Values(LineTaxCase{"IncludedOnly", kBread, "FISC0"},
                      LineTaxCase{"OnTopRoundedDown", kCheese, "FISC149"},
                      LineTaxCase{"OnTopAfterDiscount", kWater, "FISC92"},
                      LineTaxCase{"ProfitTaxNotOnTop", kTicket, "FISC0"},
                      LineTaxCase{"OnTopAfterMarkup",
                                  test::fields({"FISC", "Вода        ", "000002000", "000001000",
                                                "00002", "1", "0", "000000", "000000", "000000",
                                                "Г10500", "000000", "000000", "000000", "000000",
                                                "0000", "+", "Доставка     ", "000000100"}),
                                  "FISC105"}),
    [](const auto& param) { return param.param.label; });

class SimCheckRateOneOnTop : public SimCheck {
protected:
    // Static because it runs before the base class, and so the fixture itself, is constructed.
    static DeviceModel model() {
        // A copy, so the change of rate stays out of the catalog.
        DeviceModel m = ModelCatalog::find("KV-620");
        // The kind '1' means on top and is the digit after the letter in the line's А12000; the
        // plain KV-620 has А as kind 0, included. 2000 is 20.00%.
        m.taxRates[0] = {"20190101", '1', "2000"};
        return m;
    }
    SimCheckRateOneOnTop() : SimCheck(model()) {}
};

// The host's example: 3 × 10.50 at 20.00% on top is answered with 630.
TEST_F(SimCheckRateOneOnTop, HostsExampleLineIsAnswered630) {
    sayAll({"PREP01"});
    EXPECT_EQ(say(test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0",
                                "А12000", "000000", "000000", "000000", "000000", "000000",
                                "000000", "000000", "0000"})),
              (Replies{"FISC630", "READY"}));
}

// Runs on the KV-610, which takes the long FICD lines: a 24-letter name, a six-digit quantity, two
// tax letters and a nine-digit article.
class SimCheckDigitArticles : public SimCheck {
protected:
    SimCheckDigitArticles() : SimCheck(ModelCatalog::find("KV-610")) {}
};

TEST_F(SimCheckDigitArticles, LongLinesCloseLikeShortOnes) {
    sayAll({"PREP01"});
    // 5.000 × 55.35 = 276.75. The letters АГ name two rates: А is included and adds nothing here,
    // while Г gives 13.8375, rounded down to 13.83 in the line's answer.
    EXPECT_EQ(say(test::fields({"FICD", "Бензин А-95             ", "000027675", "000005535",
                                "005000", "0", "0", "АГ", "000012345"})),
              (Replies{"FISC1383", "READY"}));
    // 276.75 at 5% on top, half up: 13.84.
    EXPECT_EQ(say(test::fields({"COMP", "0000027675", "0000000000", "0000000000", "0000000000",
                                "0000000000", "0000029059"})),
              (Replies{"COMP"
                       "0000070216"
                       "0000029059"
                       "0000001384"
                       "0000004613"
                       "0000000000"
                       "0000000000"
                       "0000000000"
                       "0000000000"
                       "0000000000",
                       "READY"}));
}

// A rate named by both letters counts once for each, as the host counts it: 276.75 at Г
// twice is answered 2 × 13.83, and the check charges 5% of twice 276.75, half up.
TEST_F(SimCheckDigitArticles, ARateInBothLettersIsChargedTwice) {
    sayAll({"PREP01"});
    // Each letter is rounded down by itself before adding, 13.83 + 13.83 = 27.66, and not 5% of
    // the doubled sum.
    EXPECT_EQ(say(test::fields({"FICD", "Бензин А-95             ", "000027675", "000005535",
                                "005000", "0", "0", "ГГ", "000012345"})),
              (Replies{"FISC2766", "READY"}));
    // All six fields at zero stand for exact cash, so the test need not state the due and can read
    // it from the answer.
    const Replies closing = say("COMP" + std::string(60, '0'));
    ASSERT_EQ(closing.size(), 2u);
    // The 34 characters are COMP and three numbers: the check, the due and the tax on top. 5% of
    // 553.50 is 27.675, charged as 27.68, so 276.75 + 27.68 = 304.43 is due.
    EXPECT_EQ(closing[0].substr(0, 34),
              test::fields({"COMP", "0000070216", "0000030443", "0000002768"}));
    // Goods count once in sales but twice in the turnover of rate 4, which is what makes its tax
    // agree with its base.
    for (const char* pair : {" cash=30443 ", " sales=27675 ", " on_sale_taxes=2768 ",
                             " sales_4=55350 ", " on_sale_tax_4=2768 "}) {
        EXPECT_THAT(registers(), HasSubstr(pair));
    }
}

TEST_F(SimCheck, SixZeroFieldsMeanPaidInCashExactly) {
    sayAll({"PREP01", kBread, kCheese});
    const Replies replies = say("COMP" + std::string(60, '0'));
    ASSERT_EQ(replies.size(), 2u);
    // 31.50 + 29.99 = 61.49 of goods, plus 1.4995 on top rounded half up to 1.50, makes 62.99.
    EXPECT_EQ(replies[0].substr(0, 24), test::fields({"COMP", "0000000313", "0000006299"}));
    EXPECT_THAT(registers(), HasSubstr(" cash=6299 "));
}

TEST_F(SimCheck, AShortPaymentIsRefusedAndTheCheckStaysOpen) {
    sayAll({"PREP01"});
    sayAll(kSaleLines);
    // A copy of the entire state, so the comparison after the refusal catches a change in any part
    // of it, open check included.
    const DeviceState before = device.state();
    // The due is 123.41 and 123.40 is offered; the goods total is right, so the payment alone
    // causes the refusal.
    EXPECT_EQ(say(test::fields({"COMP", "0000012999", "0000000000", "0000000000", "0000000000",
                                "0000000000", "0000012340"})),
              Replies{"SOFTCHECK"});
    EXPECT_EQ(device.state(), before);
    // Cheque, credit and packing count towards the payment.
    EXPECT_EQ(say(test::fields({"COMP", "0000012999", "0000000000", "0000000001", "0000010000",
                                "0000002000", "0000000340"}))
                  .back(),
              "READY");
    // Only the cash part reaches the drawer: of the 123.41 paid, 100.00 is by cheque, 20.00 on
    // credit and 0.01 in packing, which leaves 3.40.
    EXPECT_THAT(registers(), HasSubstr(" cash=340 "));
    // The check number follows the payments at once, with no change line, since the four parts
    // make up the due exactly.
    EXPECT_THAT(tape, HasSubstr("\nГОТІВКА                             3.40\n"
                                "ЧЕК                               100.00\n"
                                "КРЕДИТ                             20.00\n"
                                "ТАРА                                0.01\n"
                                "ЧЕК № 313 "));
}

TEST_F(SimCheck, StornoTakesTheLastLineOutOfTheCheck) {
    sayAll({"PREP01", kBread, kCheese, "STRN"});
    // The bread is still in the check, yet a second storno does not reach back to it.
    EXPECT_EQ(say("STRN"), Replies{"SOFTPROTOC"}) << "only the last line, and only once";
    // 61.49 is the sum with the cheese still in. It is refused, which shows the register has
    // dropped the line from its own account.
    EXPECT_EQ(say(test::fields({"COMP", "0000006149"}) + std::string(50, '0')),
              Replies{"SOFTCHECK"})
        << "the cancelled line still counted";
    // With the cheese gone only the bread is left, 31.50 with no tax on top. The refusal above
    // left the check open for this.
    EXPECT_EQ(
        say(test::fields({"COMP", "0000003150"}) + std::string(40, '0') + "0000003150").back(),
        "READY");
    EXPECT_THAT(tape, HasSubstr("  СТОРНО                          -29.99\n"));
}

TEST_F(SimCheck, CancellingPrintsTheCheckAsCancelledAndCountsADocument) {
    EXPECT_EQ(say("CANC"), Replies{"READY"}) << "nothing open: nothing to cancel";
    EXPECT_EQ(tape, "");
    sayAll({"PREP01", kBread, "CANC"});
    EXPECT_FALSE(device.checkOpen());
    EXPECT_THAT(tape, HasSubstr("ЧЕК АНУЛЬОВАНО"));
    // The document number moves from 330 to 331, while the check number stays at 312. These pairs
    // are matched as one string, so they also depend on the order in which the registers are
    // described.
    EXPECT_THAT(registers(), HasSubstr(" checks=0 last_check=312 last_document=331 cash=0 "));
    EXPECT_THAT(registers(), HasSubstr(" sales=0 "));
}

// One refused command: the model to build, the commands that bring it to the right state, and the
// single reply expected. Each command in before must itself end in READY.
struct RefusalCase {
    std::string label;
    std::string model;
    std::vector<std::string> before;
    std::string command;
    std::string refusal;

    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }
};

// Builds its own device in the test body, because the model changes from case to case.
class SimCheckRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A refused command answers its refusal and leaves the register as it was.
TEST_P(SimCheckRefusals, RefusesAndChangesNothing) {
    Device device(ModelCatalog::find(GetParam().model), test::fixedTime);
    for (const std::string& command : GetParam().before) {
        ASSERT_EQ(device.answer(command).back(), "READY") << command;
    }
    // Taken after the preparing commands, so that only the effect of the refused one is compared.
    const DeviceState before = device.state();
    // Comparing the full list proves that the refusal comes alone, with no READY after it.
    EXPECT_EQ(device.answer(GetParam().command), Replies{GetParam().refusal});
    EXPECT_EQ(device.state(), before);
}

// The refusals fall into four kinds: SOFTPROTOC for a command out of order, SOFTPARAM for
// malformed data, SOFTCHECK for sums that disagree, SOFTCOMMAN for a command the model does not
// take. Length cases sit one past the limit, such as 87 letters against 86 or 59 digits against
// 60. In the two Disagree cases the cash would cover the check, so only the stated total is wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCheckRefusals,
    ::testing::Values(
        RefusalCase{"LineWithNoCheck", "KV-620", {}, kBread, "SOFTPROTOC"},
        RefusalCase{"LongNameWithNoCheck", "KV-620", {}, "FINFХліб житній", "SOFTPROTOC"},
        RefusalCase{"CloseWithNoCheck", "KV-620", {}, "COMP" + std::string(60, '0'), "SOFTPROTOC"},
        RefusalCase{"StornoWithNoCheck", "KV-620", {}, "STRN", "SOFTPROTOC"},
        RefusalCase{"StornoWithNoLine", "KV-620", {"PREP01"}, "STRN", "SOFTPROTOC"},
        RefusalCase{"SecondCheck", "KV-620", {"PREP01"}, "PREP02", "SOFTPROTOC"},
        RefusalCase{"CheckKindInsideACheck", "KV-620", {"PREP01"}, "TMOD1", "SOFTPROTOC"},
        RefusalCase{"DepartmentOver15", "KV-620", {}, "PREP0123456789012345", "SOFTPARAM"},
        RefusalCase{"DepartmentOver2OnFamily0", "KV-041", {}, "PREP012", "SOFTPARAM"},
        RefusalCase{
            "LongNameOver86", "KV-620", {"PREP01"}, "FINF" + std::string(87, 'x'), "SOFTPARAM"},
        RefusalCase{
            "FreeTextOver36OnClass9", "KV-620", {}, "TEXT100" + std::string(37, 'x'), "SOFTPARAM"},
        RefusalCase{"FreeTextFlagNotABit", "KV-620", {}, "TEXT120Дякуємо", "SOFTPARAM"},
        RefusalCase{"FreeTextFlagsMissing", "KV-620", {}, "TEXT1", "SOFTPARAM"},
        RefusalCase{"NoReturnNumbers", "KV-620", {}, "BCHN", "SOFTPARAM"},
        RefusalCase{"BarcodeUnder4", "KV-620", {}, "PCOD100123", "SOFTPARAM"},
        RefusalCase{"BarcodeTypeNotZero", "KV-620", {}, "PCOD1050123", "SOFTPARAM"},
        RefusalCase{
            "CloseFieldCutOff", "KV-620", {"PREP01"}, "COMP" + std::string(59, '0'), "SOFTPARAM"},
        RefusalCase{"CloseWithASign",
                    "KV-620",
                    {"PREP01"},
                    test::fields({"COMP", "0000000000", "0000000000", "0000000000", "0000000000",
                                  "0000000000", "-000000001"}),
                    "SOFTPARAM"},
        RefusalCase{"SalesDisagree",
                    "KV-620",
                    {"PREP01", kBread},
                    test::fields({"COMP", "0000003149"}) + std::string(40, '0') + "0000003150",
                    "SOFTCHECK"},
        RefusalCase{"ReturnsDisagree",
                    "KV-620",
                    {"PREP01", kBread},
                    test::fields({"COMP", "0000003150", "0000000001"}) + std::string(30, '0') +
                        "0000003150",
                    "SOFTCHECK"},
        RefusalCase{"DigitArticleLineOnAShortLineModel",
                    "KV-620",
                    {"PREP01"},
                    test::fields({"FICD", "Бензин А-95             ", "000005535", "000005535",
                                  "000001", "1", "0", "А0", "000012345"}),
                    "SOFTCOMMAN"},
        RefusalCase{"ShortLineOnADigitArticleModel", "KV-610", {"PREP01"}, kBread, "SOFTCOMMAN"},
        RefusalCase{"StornoBeforeClass8", "KV-600", {"PREP01"}, "STRN", "SOFTCOMMAN"},
        RefusalCase{"BarcodeBeforeClass8", "KV-510", {}, "PCOD1000123", "SOFTCOMMAN"}),
    [](const auto& param) { return param.param.label; });

// What a person finds on the tape after a small check.
TEST_F(SimCheck, TapeShowsTheCheckAsPrinted) {
    // Order matters: texts and the barcode are queued before the check opens, and the long name
    // comes just before the line it belongs to. STRN follows the water, so that line is cancelled
    // and the cheese is added after it.
    sayAll({"HEADМагазин \"Колосок\"", "BOTMДякуємо за покупку!", "DEPTКАСА1",
            "TEXT000Картка клієнта 0042", "TEXT101Гарного дня", "PCOD1004820000123456", "PREP01",
            "FINFХліб житній формовий, 900 г", kBread, kWater, "STRN", kCheese,
            test::fields({"COMP", "0000006149", "0000000000", "0000000000", "0000000000",
                          "0000000000", "0000010000"})});
    // The whole tape is compared, so spacing counts. The cancelled water stays visible, taken back
    // at 18.50, its price after the discount. Tax at Г is on the cheese alone: 31.50 + 29.99 +
    // 1.50 = 62.99, and 100.00 leaves 37.01 change.
    EXPECT_EQ(tape,
              "========================================\n"
              "           Магазин \"Колосок\"\n"
              "           ТОВ \"КОРВЕЛ-ТЕСТ\"\n"
              "ЗН 6200000001              ФН 3000620009\n"
              "ВІДДІЛ 01 (КАСА1)\n"
              "Картка клієнта 0042\n"
              "Хліб  3 x 10.50 = 31.50  А\n"
              "  Хліб житній формовий, 900 г\n"
              "Вода  2 x 10.00 = 20.00  Г\n"
              "  ЗНИЖКА Знижка 5%                 -1.50\n"
              "  СТОРНО                          -18.50\n"
              "Сир  1.500 x 19.99 = 29.99  БГ\n"
              "----------------------------------------\n"
              "ПОДАТОК А 20.00% вкл.               5.25\n"
              "ПОДАТОК Б 7.00% вкл.                1.97\n"
              "ПОДАТОК Г 5.00% накл.               1.50\n"
              "СУМА                           62.99 ГРН\n"
              "ГОТІВКА                           100.00\n"
              "РЕШТА                              37.01\n"
              "Гарного дня\n"
              "ШТРИХ-КОД 4820000123456\n"
              "ЧЕК № 313            05.03.2024 14:07:09\n"
              "          Дякуємо за покупку!\n"
              "========================================\n"
              "\n");
}

TEST_F(SimCheck, AReturnCheckIsMarkedAsOne) {
    // BCHN names the check the goods were bought on and is sent before PREP01. The second field
    // states the 21.00 returned, and the last the 22.05 paid out, with the tax on top.
    sayAll(
        {"BCHN312", "PREP01", kBreadBack,
         test::fields({"COMP", "0000000000", "0000002100"}) + std::string(30, '0') + "0000002205"});
    EXPECT_THAT(tape, HasSubstr("\n             ЧЕК ПОВЕРНЕННЯ\nДО ЧЕКА № 312\n"));
    EXPECT_THAT(tape, HasSubstr("\nСУМА ДО ВИПЛАТИ                22.05 ГРН\n"
                                "ВИДАНО ГОТІВКОЮ                    22.05\n"));
}

// Free texts and barcodes go with the next check printed, and only it; clearing the free
// texts leaves the barcodes.
TEST_F(SimCheck, ExtrasGoWithOneCheckOnly) {
    // CTXT drops the first two texts but not the barcode queued between them, and the third text
    // is queued after it. Both checks are cancelled, which is enough to print them and use up the
    // extras.
    sayAll({"TEXT000Перший", "PCOD0004820000123456", "TEXT000Другий", "CTXT", "TEXT000Третій",
            "PREP01", kBread, "CANC", "PREP01", kBread, "CANC"});
    // Finds the first cancellation mark: what stands before it belongs to the first check, and the
    // second check lies wholly after it.
    const auto second = tape.find("ЧЕК АНУЛЬОВАНО");
    // An ASSERT, because substr would throw if the mark were missing.
    ASSERT_NE(second, std::string::npos);
    EXPECT_THAT(tape.substr(0, second), HasSubstr("Третій"));
    EXPECT_THAT(tape.substr(0, second), HasSubstr("ШТРИХ-КОД 4820000123456"));
    // The cleared texts are looked for on the whole tape, as they may not appear with either
    // check.
    EXPECT_THAT(tape, Not(HasSubstr("Перший")));
    EXPECT_THAT(tape, Not(HasSubstr("Другий")));
    EXPECT_THAT(tape.substr(second), Not(HasSubstr("Третій")));
}

}  // namespace
}  // namespace kv5sim
