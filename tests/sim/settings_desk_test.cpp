// The print and mode settings: which model has which command, the forms of their
// arguments, and what later checks print of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device.h"
#include "fields.h"
#include "fixed_clock.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Replies = std::vector<std::string>;

// Two names padded with spaces to 44 characters in all, the length that GREN takes in the argument
// cases below.
const std::string kTwoTotalsNames = "Знижки                Надбавки              ";

// Commands of every model, of family 1 from class 3, and of classes 8 and 9.
const std::vector<std::string> kEveryModel{"DEPT01", "HEADМагазин", "BOTMДякуємо", "SENCГРН",
                                           "PPOD1",  "DSTR1",       "TMOD1",       "PPMD1"};
const std::vector<std::string> kTableMode{"TABL"};
const std::vector<std::string> kClassesEightNine{"BOTm211Дякуємо",
                                                 "STFL",
                                                 "NPDI1",
                                                 "NCDC0",
                                                 "GRBGМолочні продукти",
                                                 "GREN" + kTwoTotalsNames,
                                                 "ZDNM" + kTwoTotalsNames,
                                                 "NLPRАБ",
                                                 "PCOD1000123"};

class SimSettingsByModel : public ::testing::TestWithParam<std::string> {
protected:
    SimSettingsByModel() : model(ModelCatalog::find(GetParam())), device(model, test::fixedTime) {}

    // SOFTCOMMAN means the model does not have the command; a wrong argument gets SOFTPARAM
    // instead. The arguments in the lists must therefore be valid, or a known command would fail
    // here. All commands go to one device in turn.
    void expectKnown(const std::vector<std::string>& commands, bool known) {
        for (const std::string& command : commands) {
            EXPECT_EQ(device.answer(command), Replies{known ? "READY" : "SOFTCOMMAN"}) << command;
        }
    }

    // Must stay declared before device, which is built from it: members are initialized in order
    // of declaration.
    const DeviceModel& model;
    Device device;
};

TEST_P(SimSettingsByModel, KnowsTheSettingsOfItsClass) {
    expectKnown(kEveryModel, true);
    // TABL needs both the family and the class, while the last group asks for the class alone.
    expectKnown(kTableMode, model.family == 1 && model.modelClass >= 3);
    expectKnown(kClassesEightNine, model.modelClass >= 8);
}

INSTANTIATE_TEST_SUITE_P(Models, SimSettingsByModel,
                         ::testing::Values("KV-041", "KV-441", "KV-450", "KV-500", "KV-510",
                                           "KV-540", "KV-600", "KV-610", "KV-620"),
                         [](const auto& param) {
                             // GoogleTest allows only letters, digits and underscores in a case
                             // name, so KV-041 becomes KV041. A model without a dash would make
                             // erase throw, as find then gives npos.
                             std::string name = param.param;
                             name.erase(name.find('-'), 1);
                             return name;
                         });

// One command sent to a new device of the model, with the single reply it must give; no setting
// carries over between cases.
struct ArgumentCase {
    std::string model;
    std::string command;
    std::string reply;

    friend void PrintTo(const ArgumentCase& c, std::ostream* os) {
        *os << c.model << " " << c.command;
    }
};

class SimSettingArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(SimSettingArguments, TakesOnlyTheFormsTheHostSends) {
    Device device(ModelCatalog::find(GetParam().model), test::fixedTime);
    EXPECT_EQ(device.answer(GetParam().command), Replies{GetParam().reply});
}

// Limits count the argument without the four command letters: GRBG takes 21 characters and not 22.
// BOTm has three forms: alone, with one digit, or with three digits and a text of 1 to 43
// characters. That is why BOTm2 passes while BOTm21 and BOTm211 do not, and why 221x and 214x fail
// on their second and third digits, where 211 with a text passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimSettingArguments,
    ::testing::Values(
        // Head and bottom lines: 18 characters on family 0, 36 on classes below 3, 43 above.
        ArgumentCase{"KV-041", "HEAD" + std::string(18, 'x'), "READY"},
        ArgumentCase{"KV-041", "HEAD" + std::string(19, 'x'), "SOFTPARAM"},
        ArgumentCase{"KV-450", "BOTM" + std::string(36, 'x'), "READY"},
        ArgumentCase{"KV-450", "BOTM" + std::string(37, 'x'), "SOFTPARAM"},
        ArgumentCase{"KV-620", "HEAD" + std::string(43, 'x'), "READY"},
        ArgumentCase{"KV-620", "HEAD" + std::string(44, 'x'), "SOFTPARAM"},
        ArgumentCase{"KV-620", "DEPTABCDE", "READY"},
        ArgumentCase{"KV-620", "DEPTABCDEF", "SOFTPARAM"},
        ArgumentCase{"KV-620", "SENCUAH1", "SOFTPARAM"}, ArgumentCase{"KV-620", "PPOD", "READY"},
        ArgumentCase{"KV-620", "PPOD0", "SOFTPARAM"}, ArgumentCase{"KV-620", "DSTR0", "READY"},
        ArgumentCase{"KV-620", "DSTR", "SOFTPARAM"}, ArgumentCase{"KV-620", "TMOD3", "READY"},
        ArgumentCase{"KV-620", "TMOD4", "SOFTPARAM"}, ArgumentCase{"KV-620", "PPMD", "READY"},
        ArgumentCase{"KV-620", "PPMD2", "SOFTPARAM"}, ArgumentCase{"KV-620", "TABL1", "READY"},
        ArgumentCase{"KV-620", "TABL0", "SOFTPARAM"}, ArgumentCase{"KV-620", "STFL1", "SOFTPARAM"},
        ArgumentCase{"KV-620", "NPDI12", "READY"}, ArgumentCase{"KV-620", "NPDI-1", "READY"},
        ArgumentCase{"KV-620", "NPDI", "SOFTPARAM"}, ArgumentCase{"KV-620", "NCDC1x", "SOFTPARAM"},
        ArgumentCase{"KV-620", "GRBG" + std::string(21, 'x'), "READY"},
        ArgumentCase{"KV-620", "GRBG" + std::string(22, 'x'), "SOFTPARAM"},
        ArgumentCase{"KV-620", "GREN" + std::string(44, ' '), "READY"},
        ArgumentCase{"KV-620", "GREN" + std::string(43, ' '), "SOFTPARAM"},
        ArgumentCase{"KV-620", "ZDNM" + std::string(45, ' '), "SOFTPARAM"},
        ArgumentCase{"KV-620", "NLPRЕА", "READY"}, ArgumentCase{"KV-620", "NLPRББ", "SOFTPARAM"},
        ArgumentCase{"KV-620", "NLPRАЖ", "SOFTPARAM"}, ArgumentCase{"KV-620", "NLPRА", "SOFTPARAM"},
        ArgumentCase{"KV-620", "NLPRАБВ", "SOFTPARAM"}, ArgumentCase{"KV-620", "BOTm", "READY"},
        ArgumentCase{"KV-620", "BOTm2", "READY"}, ArgumentCase{"KV-620", "BOTm000x", "READY"},
        ArgumentCase{"KV-620", "BOTm21", "SOFTPARAM"},
        ArgumentCase{"KV-620", "BOTm214x", "SOFTPARAM"},
        ArgumentCase{"KV-620", "BOTm221x", "SOFTPARAM"},
        ArgumentCase{"KV-620", "BOTm211", "SOFTPARAM"},
        ArgumentCase{"KV-620", "BOTm211" + std::string(43, 'x'), "READY"},
        ArgumentCase{"KV-620", "BOTm211" + std::string(44, 'x'), "SOFTPARAM"},
        ArgumentCase{"KV-620", "BOTmx11x", "SOFTPARAM"}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

class SimSettingsOnTheTape : public ::testing::Test {
protected:
    SimSettingsOnTheTape() : device(ModelCatalog::find("KV-620"), test::fixedTime) {
        // Each print replaces the one before it, so tape holds only the latest and text from an
        // earlier check cannot linger.
        device.setPrinter([this](std::string_view text) { tape = text; });
    }

    // Prints a check of one untaxed 1.00 line and gives its tape.
    std::string printCheck() {
        // PREP opens the check, FISC enters the line, where 000000100 is 1.00, and COMP closes it,
        // so the order matters.
        for (const std::string& command :
             {std::string("PREP01"),
              std::string(test::fields({"FISC", "Пакет       ", "000000100", "000000100", "00001",
                                        "1", "0", "000000", "000000", "000000", "000000", "000000",
                                        "000000", "000000", "000000", "0000"})),
              "COMP" + std::string(60, '0')}) {
            // Only the last reply has to be READY, so a command may send others before it; say()
            // wants READY alone.
            EXPECT_EQ(device.answer(command).back(), "READY") << command;
        }
        return tape;
    }

    void say(const std::string& command) {
        EXPECT_EQ(device.answer(command), Replies{"READY"}) << command;
    }

    Device device;
    std::string tape;
};

TEST_F(SimSettingsOnTheTape, NumberedBottomLinesPrintInOrderUntilCleared) {
    // The first digit is the line's number, so 3, 1 and 2 sent in that order still print as 1, 2
    // and 3.
    say("BOTm301Третій");
    say("BOTm101Перший");
    say("BOTm202Другий");
    EXPECT_THAT(printCheck(),
                HasSubstr("Перший\n                 Другий\n                 Третій\n"));
    // A number without text clears that line alone; with no number either, as further down, BOTm
    // clears the lines that are left.
    say("BOTm2");
    std::string text = printCheck();
    EXPECT_THAT(text, Not(HasSubstr("Другий")));
    EXPECT_THAT(text, HasSubstr("Перший"));
    say("BOTm");
    text = printCheck();
    EXPECT_THAT(text, Not(HasSubstr("Перший")));
    EXPECT_THAT(text, Not(HasSubstr("Третій")));
}

TEST_F(SimSettingsOnTheTape, CurrencyAndHeadLineLastUntilChanged) {
    say("SENCUSD");
    say("HEADМагазин");
    // printCheck has to run first, as it refreshes the tape that the next line reads.
    EXPECT_THAT(printCheck(), HasSubstr(" 1.00 USD\n"));
    EXPECT_THAT(tape, HasSubstr("Магазин"));
    // Without an argument SENC goes back to ГРН and HEAD removes its line.
    say("SENC");
    say("HEAD");
    EXPECT_THAT(printCheck(), HasSubstr(" 1.00 ГРН\n"));
    EXPECT_THAT(tape, Not(HasSubstr("Магазин")));
}

}  // namespace
}  // namespace kv5sim
