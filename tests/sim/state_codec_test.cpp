// The state file's text: what one register writes, another reads back into the very same
// state, and what cannot be read back is refused with the line that is wrong.
#include "state_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "device.h"
#include "fields.h"
#include "fixed_clock.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;
using Replies = std::vector<std::string>;

// Three pieces at 1050 make the sum of 3150. The totals expected below show the taxes: А02000
// gives 525 held in that sum (3150 * 20 / 120), Г10500 gives 158 on top of it (5 percent is
// 157.5).
const std::string kBread =
    test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000",
                  "000000", "000000", "Г10500", "000000", "000000", "000000", "000000", "0000"});
// Sold by weight: 1.500 at 1999 is 2998.5, so the sum is 2999. The fields after the article number
// take off a discount of 99, which leaves 2900.
const std::string kCheese =
    test::fields({"FISC", "Сир         ", "000002999", "000001999", "01500", "0", "0", "000000",
                  "Б00700", "000000", "000000", "000000", "000000", "000000", "000000", "0000", "-",
                  "Знижка       ", "000000099"});

class SimStateCodec : public ::testing::Test {
protected:
    SimStateCodec() : model(ModelCatalog::find("KV-620")), device(model, test::fixedTime) {}

    // Checks only the last reply, as a command may be answered by several. A failed assertion
    // leaves this function alone, not the test that called it.
    void sayAll(Device& to, const std::vector<std::string>& commands) {
        for (const std::string& command : commands) {
            ASSERT_EQ(to.answer(command).back(), "READY") << command;
        }
    }

    // A day closed by its Z report; then a closed check, cash, displays, settings, and a
    // check left open half way.
    void fillTheDay() {
        // The first day has one check of bread. The hour passes only after NREP, so the report is
        // dated fixedTime and the next day opens 3600 seconds later.
        sayAll(device, {"PREP01", kBread, "COMP" + std::string(60, '0')});
        device.turnKey('Z');
        sayAll(device, {"NREP"});
        device.turnKey('R');
        device.advanceClock(3600);
        // HEAD carries a tab, a backslash and a newline, which the file has to escape. Nothing
        // closes the check that PREP02 begins, and STRN takes back a cheese that is then sold
        // again, so a void has to survive the file too.
        sayAll(device, {"PREP01",
                        kBread,
                        test::fields({"COMP", "0000003150"}) + std::string(40, '0') + "0000005000",
                        "CAIOI0000015000",
                        "PPMD",
                        "DISP1Привіт",
                        "DIsp\x1b@Зовнішній",
                        "HEADТаб\tі \\ нова\nстрока",
                        "BOTM",
                        "BOTm211Дякуємо",
                        "DEPTКАСА",
                        "SENCUSD",
                        "TEXT000Перед",
                        "TEXT000Зайвий",
                        "CTXT",
                        "TEXT101Після",
                        "BCHN17",
                        "PREP02",
                        "FINFХліб житній",
                        kBread,
                        kCheese,
                        "STRN",
                        "PCOD1004820000123456",
                        kCheese});
        // The key position is itself part of the state: X is the 2 in the key entry.
        device.turnKey('X');
    }

    const DeviceModel& model;
    Device device;
};

TEST_F(SimStateCodec, AnotherRegisterReadsBackTheSameStateAndCheck) {
    fillTheDay();
    const std::string text = StateCodec::encode(device.state(), model);

    Device restarted(model, test::fixedTime);
    restarted.restore(StateCodec::decode(text, model));
    EXPECT_EQ(restarted.state(), device.state());
    EXPECT_EQ(StateCodec::encode(restarted.state(), model), text);

    // Both close the open check alike.
    const std::string close =
        test::fields({"COMP", "0000006050"}) + std::string(40, '0') + "0000010000";
    // The sum leaves out the voided cheese: 3150 for bread plus 2999 - 99 for one cheese is 6050,
    // where two would make 8950. A command changes the register it is given to, so each gets it
    // once and the states must still agree afterwards.
    EXPECT_EQ(restarted.answer(close), device.answer(close));
    EXPECT_EQ(restarted.state(), device.state());
}

TEST_F(SimStateCodec, RegistersAndCountersAreWrittenAsText) {
    fillTheDay();
    const std::string text = StateCodec::encode(device.state(), model);
    const std::string zReport = "\nz_report\t1\t" + std::to_string(test::fixedTime()) +
                                "\t1\t3150\t158\t525\t0\t0\t0\t0\t0\n";
    const std::string dayOpened =
        "\nday_opened\t" + std::to_string(test::fixedTime() + 3600) + "\n";
    // Each entry but the first starts with a newline, so it matches only at the start of a line.
    // The cash of 21616 is 15000 paid in plus 3308 (3150 + 158) from each of the two closed
    // checks: the Z report restarts the sales but leaves the cash. The open check is not in the
    // sales; the file holds it as command entries.
    for (const std::string& line :
         {std::string("korvel-sim state\t1\nmodel\tKV-620\nkey\t2\nmode\t1\n"),
          std::string("\nclock_offset\t3600\narticle_mode\t1\n"),
          std::string("\nchecks\t1\n"),
          std::string("\nlast_check\t314\n"),
          std::string("\nlast_document\t334\n"),
          std::string("\nlast_service_document\t16\nlast_z_report\t1\nz_report_made\t0\n"),
          dayOpened,
          std::string("\ncash\t21616\ncash_in\t15000\n"),
          std::string("\ncheck_cash_in\t3308\n"),
          std::string("\nsales\t3150\t158\t525\t0\n"),
          std::string("\nrate\t1\t3150\t525\t0\t0\n"),
          std::string("\nrate\t4\t3150\t158\t0\t0\n"),
          zReport,
          std::string("\nhead\tТаб\\tі \\\\ нова\\nстрока\n"),
          std::string("\nbottom_line\t2\t1\t1\tДякуємо\n"),
          std::string("\ntaxes_per_line\t1\n"),
          std::string("\ndisplay\tПривіт\t\n"),
          std::string("\nexternal_display\tЗовнішній\n"),
          std::string("\nlast_check_text\t====="),
          std::string("\ncommand\tPREP02\n")}) {
        EXPECT_THAT(text, HasSubstr(line));
    }
    EXPECT_THAT(text, ::testing::Not(HasSubstr("\narticle\t"))) << "no line used an article";
}

TEST_F(SimStateCodec, AnotherRegisterReadsBackAHalfFilledTextDocument) {
    const std::string article12 = test::fields(
        {"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000", "000000",
         "000000", "000000", "000000", "000000", "000000", "000000", "0012"});
    sayAll(device, {"PREP01", article12, "COMP" + std::string(60, '0'), "TEXT100Перший", "DBEG1",
                    "PRTXДругий"});
    const std::string text = StateCodec::encode(device.state(), model);
    // The name loses its padding; the last two values are the 3 pieces and their 3150.
    EXPECT_THAT(text, HasSubstr("\narticle\t12\tХліб\t0\t1\t3\t3150\n"));
    EXPECT_THAT(text, HasSubstr("\ncommand\tDBEG1\ncommand\tPRTXДругий\n"));

    Device restarted(model, test::fixedTime);
    restarted.restore(StateCodec::decode(text, model));
    EXPECT_EQ(restarted.state(), device.state());
    std::string tape;
    // Set after restore, so the tape holds nothing from the replay: both lines must come out with
    // the empty PRTX that follows.
    restarted.setPrinter([&](std::string_view printed) { tape += printed; });
    EXPECT_EQ(restarted.answer("PRTX"), Replies{"READY"});
    EXPECT_THAT(tape, HasSubstr("Перший\nДругий\n"));
}

// One broken file. The label becomes part of the test's name, so it must be unique and made of
// letters and digits; message is only a part of the expected error text.
struct CorruptCase {
    std::string label;
    std::string text;
    std::string message;

    friend void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.label; }
};

class SimCorruptState : public ::testing::TestWithParam<CorruptCase> {};

const std::string kGoodStart = "korvel-sim state\t1\nmodel\tKV-620\n";

// What cannot be read back is refused, naming the line, before anything is taken from it.
TEST_P(SimCorruptState, IsRefusedWithTheLineThatIsWrong) {
    const DeviceModel& model = ModelCatalog::find("KV-620");
    try {
        Device device(model, test::fixedTime);
        // Either call may refuse, as the case asks only for a runtime_error with the right words.
        // Another kind of exception passes the handler and fails the test.
        device.restore(StateCodec::decode(GetParam().text, model));
        ADD_FAILURE() << "read back";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

// Lines count from 1, blank ones included. 4294967296 is 2^32, one more than 32 bits hold, and key
// 3 has two bits set where a position is one. In ArticleOnRateNine the 19 is taken digit by digit,
// so the error names only the 9. The command cases fail when replayed, so their messages are
// matched without a line number: text or goods with no document open get SOFTPROTOC, and CONF
// builds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCorruptState,
    ::testing::Values(
        CorruptCase{"Empty", "", "the file is empty"},
        CorruptCase{"NotAStateFile", "checks\t1\n", "line 1: not a korvel-sim state file"},
        CorruptCase{"LaterVersion", "korvel-sim state\t2\nmodel\tKV-620\n",
                    "line 1: not a korvel-sim state file"},
        CorruptCase{"NoModel", "korvel-sim state\t1\nchecks\t1\n", "which model"},
        CorruptCase{"AnotherModel", "korvel-sim state\t1\nmodel\tKV-041\n",
                    "line 2: written for model KV-041, not KV-620"},
        CorruptCase{"UnknownEntry", kGoodStart + "checks\t1\ndrawer\t5\n",
                    "line 4: unknown entry 'drawer'"},
        CorruptCase{"TooFewValues", kGoodStart + "sales\t1\t2\t3\n", "line 3: sales takes 4"},
        CorruptCase{"NotANumber", kGoodStart + "last_check\t3l2\n",
                    "line 3: '3l2' is not a number"},
        CorruptCase{"NegativeSales", kGoodStart + "rate\t1\t-5\t0\t0\t0\n", "line 3: '-5'"},
        CorruptCase{"RateNine", kGoodStart + "rate\t9\t0\t0\t0\t0\n", "line 3: '9'"},
        CorruptCase{"CounterBeyond32Bits", kGoodStart + "checks\t4294967296\n", "line 3: "},
        CorruptCase{"KeyNotABit", kGoodStart + "key\t3\n", "line 3: the key position"},
        CorruptCase{"ModeFour", kGoodStart + "mode\t4\n", "line 3: '4' is not a number"},
        CorruptCase{"ArticleModeThree", kGoodStart + "article_mode\t3\n",
                    "line 3: the article mode is 0, 1 or 2"},
        CorruptCase{"ZReportCutShort", kGoodStart + "z_report\t1\t2\n",
                    "line 3: z_report takes 11 values"},
        CorruptCase{"ArticleOnRateNine", kGoodStart + "article\t12\tХліб\t0\t19\t0\t0\n",
                    "line 3: '9'"},
        CorruptCase{"ArticleZero", kGoodStart + "article\t0\tХліб\t0\t1\t0\t0\n", "line 3: '0'"},
        CorruptCase{"TextLineWithoutADocument", kGoodStart + "command\tPRTXРядок\n",
                    "is refused: SOFTPROTOC"},
        CorruptCase{"BrokenEscape", kGoodStart + "head\tab\\q\n", "line 3: a backslash"},
        CorruptCase{"BlankLine", kGoodStart + "\nchecks\t1\n", "line 3: unknown entry ''"},
        CorruptCase{"LineWithoutCheck", kGoodStart + "command\t" + kBread + "\n",
                    "is refused: SOFTPROTOC"},
        CorruptCase{"CommandThatBuildsNoCheck", kGoodStart + "command\tCONF\n",
                    "build no document"}),
    [](const auto& param) { return param.param.label; });

}  // namespace
}  // namespace kv5sim
