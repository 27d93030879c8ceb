// A register's day from its first check to its Z report and into the next day: the
// registers, the counters, the reports on the tape, the 24-hour rule and the tax modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp866.h"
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

// Seconds, the unit the tests hand to advanceClock: 20 of these take the fixed 14:07:09 to
// 10:07:09 the next day, and a further 1 is a single second.
constexpr std::int64_t kHour = 60 * 60;

// The KV-620's rates: А 20% and Б 7% included, В 0%, Г 5% on top, Д 18% profit tax.
const std::string kBread =  // 3 × 10.50 at А, article 12
    test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0012"});
// The last three fields are an optional tail with the sign, a 13-letter name and the amount; a
// line without a discount or markup simply ends at the article number.
const std::string kWater =  // 2 × 10.00 at Г, 1.50 off: 18.50, and 0.93 on top
    test::fields({"FISC", "Вода        ", "000002000", "000001000", "00002", "1", "0", "000000",
                  "000000", "000000", "Г10500", "000000", "000000", "000000", "000000", "0000", "-",
                  "Знижка       ", "000000150"});
// 50.93 due, paid with 60.00.
const std::string kPayFor2Lines = test::fields(
    {"COMP", "0000005000", "0000000000", "0000000000", "0000000000", "0000000000", "0000006000"});
// Goods and cash are both 31.50, because the 20% at А is already inside the price and nothing
// comes on top.
const std::string kPayForBread = test::fields(
    {"COMP", "0000003150", "0000000000", "0000000000", "0000000000", "0000000000", "0000003150"});

// One device on a clock that moves only when a test advances it, with a tape that gathers all it
// prints. Exact times and document numbers can therefore be expected, and each test starts from
// the model's own counters.
class SimBusinessDay : public ::testing::Test {
protected:
    explicit SimBusinessDay(const char* model = "KV-620")
        : device(ModelCatalog::find(model), test::fixedTime) {
        // Set in the constructor's body, when tape already exists although it is declared after
        // device.
        device.setPrinter([this](std::string_view text) { tape += text; });
    }

    Replies say(const std::string& command) { return device.answer(command); }

    // Stops at the first command that fails. The ASSERT macros need a void function and return
    // only from this one, so the calling test goes on after a failure here.
    void sayAll(const std::vector<std::string>& commands) {
        for (const std::string& command : commands) {
            const Replies replies = say(command);
            ASSERT_FALSE(replies.empty()) << command;
            // Only the last reply is compared, since data or a 24-hour warning may come before
            // READY.
            ASSERT_EQ(replies.back(), "READY") << command << ": " << replies.front();
        }
    }

    // What the next document printed, and only that.
    std::string printed(const std::string& command) {
        tape.clear();
        sayAll({command});
        return tape;
    }

    // The space at each end lets a search for " name=value " find the first and last pairs too,
    // and keeps checks=1 from matching checks=12.
    std::string registers() const {
        return " " + RegisterReport::describe(device.state(), device.taxes()) + " ";
    }

    void expectRegisters(std::initializer_list<const char*> pairs) const {
        const std::string all = registers();
        for (const char* pair : pairs) {
            EXPECT_THAT(all, HasSubstr(std::string(" ") + pair + " "));
        }
    }

    Cp866 codePage;
    Device device;
    std::string tape;
};

// Follows one set of sums through the X report, the Z report, the next day's check and the
// periodical report. The steps build on each other: every expected number includes the documents
// printed before it.
TEST_F(SimBusinessDay, ReportsPrintTheDayAndTheZReportStartsTheNext) {
    // Goods come to 31.50 + 18.50 = 50.00, with 0.93 on top. Of the 60.00 handed over only 50.93
    // stays, so the drawer holds 150.00 + 50.93 = 200.93. The check takes document 331 and the
    // cash brought in takes 332.
    sayAll({"PREP01", kBread, kWater, kPayFor2Lines, "CAIOI0000015000"});
    expectRegisters({"checks=1", "last_check=313", "last_document=332", "cash=20093", "sales=5000",
                     "on_sale_taxes=93", "cash_in=15000", "check_cash_in=5093", "discounts=150",
                     "discount_lines=1", "day_open=yes", "z_report_made=no",
                     "last_service_document=15", "last_z_report=0"});

    device.turnKey('X');
    const std::string x = printed("ZREP1");
    EXPECT_THAT(x, HasSubstr("X-ЗВІТ"));
    // One string, so the lines must follow each other in this order. Turnover at Г is taken after
    // the discount, and the tax at А is cut out of the price: 31.50 × 20/120 = 5.25.
    EXPECT_THAT(x, HasSubstr("\nПРОДАЖ                             50.00\n"
                             "  ОБІГ А 20.00%                    31.50\n"
                             "  ПОДАТОК А                         5.25\n"
                             "  ОБІГ Г 5.00%                     18.50\n"
                             "  ПОДАТОК Г                         0.93\n"
                             "ПОВЕРНЕННЯ                          0.00\n"
                             "ЧЕКІВ                                  1\n"
                             "ЗНИЖКИ (1)                          1.50\n"
                             "НАДБАВКИ (0)                        0.00\n"
                             "ГОТІВКОЮ ЗА ЧЕКАМИ                 50.93\n"));
    EXPECT_THAT(x, HasSubstr("\nСЛУЖБОВЕ ВНЕСЕННЯ                 150.00\n"));
    EXPECT_THAT(x, HasSubstr("\nГОТІВКА В КАСІ                    200.93\n"));
    EXPECT_THAT(x, HasSubstr("\nДОКУМЕНТ № 333       05.03.2024 14:07:09\n"));
    // The X report uses up a document number but leaves the day's sums alone and the day open.
    expectRegisters({"checks=1", "sales=5000", "last_document=333", "day_open=yes"});

    device.turnKey('Z');
    const std::string z = printed("NREP");
    EXPECT_THAT(z, HasSubstr("Z-ЗВІТ № 1"));
    EXPECT_THAT(z, HasSubstr("\nПРОДАЖ                             50.00\n"));
    EXPECT_THAT(z, HasSubstr("\nДОКУМЕНТ № 334 "));
    // The Z report clears what belongs to the day. The drawer's cash and the running numbers of
    // checks and documents carry on.
    expectRegisters({"checks=0", "last_check=313", "last_document=334", "cash=20093", "sales=0",
                     "on_sale_taxes=0", "cash_in=0", "check_cash_in=0", "discounts=0",
                     "day_open=no", "z_report_made=yes", "last_service_document=17",
                     "last_z_report=1", "sales_1=0", "sales_4=0"});
    // Three ten-digit numbers lead the answer: last check 313, last document 334, last service
    // document 17. The cash brought in, the X report and the Z report made the service number 15,
    // 16 and 17.
    EXPECT_EQ(say("GLCN"), (Replies{"GLCN0000000313000000033400000000171 10001", "READY"}));

    device.advanceClock(20 * kHour);
    device.turnKey('R');
    sayAll({"PREP01", kBread, kPayForBread});
    // The first check after the Z report opens a new day: its sales start again from zero, while
    // cash goes on from 200.93 to 232.43.
    expectRegisters({"checks=1", "last_check=314", "last_document=335", "sales=3150", "cash=23243",
                     "day_open=yes", "z_report_made=no", "last_z_report=1"});
    EXPECT_THAT(tape, HasSubstr("ЧЕК № 314            06.03.2024 10:07:09\n"));

    device.turnKey('X');
    // The range reaches to 2, but only report 1 exists. The second day's 31.50 has no Z report
    // yet, so the sums stay those of the first day.
    const std::string periodical = printed("FIRN00010002");
    EXPECT_THAT(periodical, HasSubstr("ПЕРІОДИЧНИЙ ЗВІТ"));
    EXPECT_THAT(periodical, HasSubstr("\nZ № 1  05.03.2024                  50.00\n"));
    EXPECT_THAT(periodical, HasSubstr("\nZ-ЗВІТІВ                               1\n"
                                      "ЧЕКІВ                                  1\n"
                                      "ПРОДАЖ                             50.00\n"
                                      "  ПОДАТОК накл.                     0.93\n"
                                      "  ПОДАТОК вкл.                      5.25\n"));
}

TEST_F(SimBusinessDay, PeriodicalReportsChooseTheirZReportsByNumberOrDate) {
    device.turnKey('Z');
    // Three empty days, closed 24 hours apart, give Z reports 1, 2 and 3 dated the 5th, 6th and
    // 7th of March.
    for (int day = 0; day < 3; ++day) {
        tape.clear();
        sayAll({"NREP"});
        device.advanceClock(24 * kHour);
    }
    device.turnKey('X');
    struct Case {
        std::string command;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    // Without a range both commands show the last report only. A range includes both its ends, and
    // one that holds no report still prints a document saying so.
    const std::vector<Case> cases{
        {"FIRN", {"Z № 3  07.03.2024"}, {"Z № 1 ", "Z № 2 "}},
        {"FIRN00020003", {"Z № 2  06.03.2024", "Z № 3  07.03.2024"}, {"Z № 1 "}},
        {"FIRN00040009", {"НЕМАЄ Z-ЗВІТІВ"}, {"Z № 1 ", "Z № 2 ", "Z № 3 "}},
        {"FIRP2024030520240306", {"Z № 1  05.03.2024", "Z № 2  06.03.2024"}, {"Z № 3 "}},
        {"FIRP", {"Z № 3  07.03.2024"}, {"Z № 1 ", "Z № 2 "}},
        {"FIRP2010030120100331", {"НЕМАЄ Z-ЗВІТІВ"}, {"Z № 1 "}},
    };
    for (const Case& c : cases) {
        const std::string report = printed(c.command);
        for (const std::string& text : c.shown) {
            EXPECT_THAT(report, HasSubstr(text)) << c.command;
        }
        for (const std::string& text : c.hidden) {
            EXPECT_THAT(report, Not(HasSubstr(text))) << c.command;
        }
    }
}

TEST_F(SimBusinessDay, ADayOpenMoreThan24HoursWarnsTheCheckCommands) {
    sayAll({"PREP01", kBread, kPayForBread});
    device.advanceClock(24 * kHour);
    EXPECT_EQ(say("PREP01"), Replies{"READY"}) << "24 hours exactly is not more";
    // The check opened at exactly 24 hours must go, or the next PREP01 would be refused as a
    // second check. Being cancelled, it is not in the count of 2 below.
    EXPECT_EQ(say("CANC"), Replies{"READY"});
    device.advanceClock(1);
    EXPECT_EQ(say("PREP01"), (Replies{"SOFT24HOUR", "READY"}));
    // The warning is put before the usual answer, which is FISC0 here because bread has no tax on
    // top.
    EXPECT_EQ(say(kBread), (Replies{"SOFT24HOUR", "FISC0", "READY"}));
    EXPECT_EQ(say(kPayForBread).front(), "SOFT24HOUR");
    EXPECT_THAT(registers(), HasSubstr(" checks=2 ")) << "a warning, not a refusal";
    EXPECT_EQ(say("GLCN").front().substr(0, 4), "GLCN") << "only the check commands are warned";

    device.turnKey('Z');
    sayAll({"NREP"});
    device.turnKey('R');
    EXPECT_EQ(say("PREP01"), Replies{"READY"}) << "the Z report closed the overdue day";
}

TEST_F(SimBusinessDay, ArticlesKeepTheirSalesUntilTheZReport) {
    // A return line has the same layout as a sale line, so only the four-letter command changes.
    const std::string breadBack = "BFIS" + kBread.substr(4);
    // Two lines of 3 sold and one of 3 returned leave 3 pieces and 63.00 − 31.50 = 31.50 against
    // article 12.
    sayAll({"PREP01", kBread, kBread,
            kPayForBread.substr(0, 4) + "0000006300" + std::string(40, '0') + "0000006300"});
    sayAll(
        {"PREP01", breadBack,
         test::fields({"COMP", "0000000000", "0000003150"}) + std::string(30, '0') + "0000003150"});
    // Quantity and sum at 37 and 47 of the data, counted on the line, one byte a letter.
    const auto soldOf = [this](const Replies& replies) {
        // The reply is UTF-8, where a Cyrillic letter takes two bytes, so it is encoded before
        // offsets are counted. The 4 skips the command word, and 20 covers both ten-digit fields.
        // A refusal has one reply and gives "no data".
        return replies.size() == 2 ? codePage.encode(replies[0]).value().substr(4 + 37, 20)
                                   : "no data";
    };
    EXPECT_EQ(soldOf(say("ARTD0012")),
              "0000000003"
              "0000003150");

    // The same number with another name is another article: refused.
    sayAll({"PREP01"});
    EXPECT_EQ(say("FISC" + std::string("Батон       ") +
                  kBread.substr(std::string("FISCХліб        ").size())),
              Replies{"SOFTDIFART"});
    // The refused line leaves the check open, so it is cancelled before the Z report.
    sayAll({"CANC"});

    device.turnKey('Z');
    sayAll({"NREP"});
    // The article still answers with data after the Z report; just its quantity and sum are back
    // to zero.
    EXPECT_EQ(soldOf(say("ARTD0012")), std::string(20, '0'));
}

struct TaxModeCase {
    std::string mode;
    std::string due;
    std::string onTop;
    std::string included;

    // GoogleTest finds this by the argument's type and prints the mode instead of the object's raw
    // bytes.
    friend void PrintTo(const TaxModeCase& c, std::ostream* os) { *os << c.mode; }
};

class SimTaxModes : public SimBusinessDay, public ::testing::WithParamInterface<TaxModeCase> {};

// Two lines of 10.03 at А (20% included) and two of 10.50 at Г (5% on top): per line the
// host rounds А up to 1.68 and Г down to 0.52 each; on the total they come to 3.35 and
// 1.05.
TEST_P(SimTaxModes, TheClosingChargesTaxesAsTheModeSays) {
    const std::string juice = test::fields(
        {"FISC", "Сік         ", "000001003", "000001003", "00001", "1", "0", "А02000", "000000",
         "000000", "000000", "000000", "000000", "000000", "000000", "0000"});
    const std::string bag = test::fields({"FISC", "Пакет       ", "000001050", "000001050", "00001",
                                          "1", "0", "000000", "000000", "000000", "Г10500",
                                          "000000", "000000", "000000", "000000", "0000"});
    // The mode is set before the check opens. Each article comes as two separate lines, since one
    // line of 2 would round once and hide the difference between the modes.
    sayAll({GetParam().mode, "PREP01", juice, juice, bag, bag});
    const std::string sums = test::fields({"COMP", "0000004106"}) + std::string(40, '0');
    // 42.09 is under the due of either mode, 42.10 or 42.11. The refusal keeps the check open, so
    // the right sum can be sent straight after.
    EXPECT_EQ(say(sums + "0000004209"), Replies{"SOFTCHECK"}) << "one short of due";
    const Replies replies = say(sums + GetParam().due);
    ASSERT_EQ(replies.size(), 2u);
    // Offset 14 skips COMP and the check number; the 40 characters are due, on top, included and
    // profit tax.
    EXPECT_EQ(replies[0].substr(14, 40),
              GetParam().due + GetParam().onTop + GetParam().included + "0000000000");
}

// PPMD adds up the rounded lines: 41.06 + 2 × 0.52 = 42.10, with 2 × 1.68 = 3.36 included. PPMD1
// works on the total: 41.06 + 1.05 = 42.11.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimTaxModes,
    ::testing::Values(TaxModeCase{"PPMD", "0000004210", "0000000104", "0000000336"},
                      TaxModeCase{"PPMD1", "0000004211", "0000000105", "0000000335"}),
    [](const auto& param) { return param.param.mode; });

}  // namespace
}  // namespace kv5sim
