// What the register prints outside its checks (text documents, copies, null checks, cash
// movements), what its peripherals leave on the tape, and what its displays show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_label.h"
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

// The sum field must equal price times quantity, 1050 × 3 = 3150, and the first rate block must
// match rate 1 as the KV-620 has it: letter А, type 0, 20.00%.
const std::string kBread =  // 3 × 10.50 at А
    test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0000"});
// Both ten-digit amounts repeat the 3150 of kBread, so a new sum there has to be carried into
// both.
const std::string kPaid =
    test::fields({"COMP", "0000003150"}) + std::string(40, '0') + "0000003150";

// The framework builds a new fixture for each test, so numbering starts afresh every time: the
// first document is 331 and the first check 313, whatever other tests printed.
class SimDocuments : public ::testing::Test {
protected:
    explicit SimDocuments(const char* model = "KV-620")
        : device(ModelCatalog::find(model), test::fixedTime) {
        // Output may arrive in several pieces, so it is appended; the body runs after tape is
        // built.
        device.setPrinter([this](std::string_view text) { tape += text; });
    }

    // What the commands printed, each answered READY last.
    std::string printed(const std::vector<std::string>& commands) {
        // Drops what earlier calls printed, so the result covers these commands alone.
        tape.clear();
        for (const std::string& command : commands) {
            // A command may answer several lines; just the last has to be READY.
            const Replies replies = device.answer(command);
            EXPECT_FALSE(replies.empty()) << command;
            // A failed EXPECT does not stop the loop, so back() is guarded here against an empty
            // list.
            EXPECT_EQ(replies.empty() ? "" : replies.back(), "READY") << command;
        }
        return tape;
    }

    // The blanks at both ends let a test match a whole field wherever it stands: " cash=0 " cannot
    // be met by part of a longer number or name.
    std::string registers() const {
        return " " + RegisterReport::describe(device.state(), device.taxes()) + " ";
    }

    Device device;
    std::string tape;
};

// The digits after TEXT stay off the tape, and the bare PRTX adds no line: the document number
// follows Третій directly.
TEST_F(SimDocuments, ATextDocumentPrintsTheFreeTextsThenItsOwnLines) {
    const std::string document =
        printed({"CTXT", "TEXT100Перший", "TEXT000Другий", "DBEG1", "PRTXТретій", "PRTX"});
    EXPECT_THAT(document, HasSubstr("НЕФІСКАЛЬНИЙ ДОКУМЕНТ\nПерший\nДругий\nТретій\n"
                                    "ДОКУМЕНТ № 331 "));
    // A text document takes document number 331 but no check number, so last_check stays at 312.
    EXPECT_THAT(registers(), HasSubstr(" last_check=312 last_document=331 "));
    EXPECT_THAT(registers(), HasSubstr(" last_service_document=15 "));
    EXPECT_TRUE(device.state().journal.empty());
    // A later check on the same device shows that the free texts were used up, not kept for the
    // next printout.
    EXPECT_THAT(printed({"PREP01", kBread, kPaid}), Not(HasSubstr("Перший")))
        << "the document took its free texts with it";
}

// The check takes document 331 and its copy 332, while the check count and check number stay as
// the check left them.
TEST_F(SimDocuments, ACopyIsTheLastCheckMarkedAsACopy) {
    const std::string check = printed({"PREP01", kBread, kPaid});
    const std::string copy = printed({"COPY"});
    EXPECT_THAT(copy, HasSubstr("КОПІЯ ЧЕКА\n" + check));
    EXPECT_THAT(copy, HasSubstr("\n                 КОПІЯ\nДОКУМЕНТ № 332 "));
    EXPECT_THAT(registers(), HasSubstr(" checks=1 last_check=313 last_document=332 "));
}

// With no lines and a zero sum it still counts as a check, uses up both numbers and leaves the day
// open.
TEST_F(SimDocuments, ANullCheckTakesACheckNumberAndCanBeCopied) {
    const std::string check = printed({"NULL"});
    EXPECT_THAT(check, HasSubstr("НУЛЬОВИЙ ЧЕК\nСУМА                            0.00 ГРН\n"
                                 "ЧЕК № 313 "));
    EXPECT_THAT(registers(), HasSubstr(" checks=1 last_check=313 last_document=331 cash=0 "));
    EXPECT_THAT(registers(), HasSubstr(" day_open=yes "));
    EXPECT_THAT(printed({"COPY"}), HasSubstr("НУЛЬОВИЙ ЧЕК"));
}

// Amounts are in hundredths: 15000 in and 4000 out leave 11000, printed as 110.00. The two totals
// are kept apart from the balance, so paying out does not lower cash_in.
TEST_F(SimDocuments, CashMovementsPrintWhatMovedAndWhatIsLeft) {
    EXPECT_THAT(printed({"CAIOI0000015000"}),
                HasSubstr("СЛУЖБОВЕ ВНЕСЕННЯ\nСУМА                          150.00 ГРН\n"
                          "ГОТІВКА В КАСІ                    150.00\nДОКУМЕНТ № 331 "));
    EXPECT_THAT(printed({"CAIOO0000004000"}),
                HasSubstr("СЛУЖБОВА ВИДАЧА\nСУМА                           40.00 ГРН\n"
                          "ГОТІВКА В КАСІ                    110.00\n"));
    EXPECT_THAT(registers(), HasSubstr(" cash=11000 "));
    EXPECT_THAT(registers(), HasSubstr(" cash_in=15000 cash_out=4000 "));
}

struct TapeCase {
    std::string model;
    // Run in order on one device; the last one names the case in failure messages, so the list
    // must not be empty.
    std::vector<std::string> commands;
    // The entire output, compared exactly; an empty string means that nothing may be printed.
    std::string tape;

    friend void PrintTo(const TapeCase& c, std::ostream* os) {
        *os << c.model << "_" << test::caseLabel(c.commands.back());
    }
};

class SimPeripherals : public ::testing::TestWithParam<TapeCase> {};

TEST_P(SimPeripherals, NoteWhatTheyDoOnTheTape) {
    Device device(ModelCatalog::find(GetParam().model), test::fixedTime);
    std::string tape;
    device.setPrinter([&](std::string_view text) { tape += text; });
    for (const std::string& command : GetParam().commands) {
        // Stricter than SimDocuments::printed: READY must be the sole reply, and the first failure
        // ends the case.
        ASSERT_EQ(device.answer(command), Replies{"READY"}) << command;
    }
    EXPECT_EQ(tape, GetParam().tape);
}

// In DISp the first digit picks the caption and the next places the point: 3 leaves two decimals,
// so 1250 shows as 12.50, 1 leaves a bare point and 0 none. The KV-540 also takes a two-digit
// place, told by one more character: 0, 10, 1234567890 gives 1.234567890. Each DISP or DIsp note
// repeats the whole display, not just the new text.
INSTANTIATE_TEST_SUITE_P(
    Notes, SimPeripherals,
    ::testing::Values(TapeCase{"KV-620", {"KASS"}, "[ГРОШОВА СКРИНЬКА ВІДКРИТА]\n"},
                      TapeCase{"KV-510", {"CUTR11"}, "[ВІДРІЗ]\n[СИГНАЛ]\n"},
                      TapeCase{"KV-510", {"CUTR01"}, "[СИГНАЛ]\n"},
                      TapeCase{"KV-620", {"CUTR101"}, "[ЧАСТКОВИЙ ВІДРІЗ]\n"},
                      TapeCase{"KV-620", {"CUTR000"}, ""}, TapeCase{"KV-620", {"FEED3"}, "\n\n\n"},
                      TapeCase{"KV-620", {"FEED0"}, ""},
                      TapeCase{"KV-041", {"DISP1Hello           "}, "[ДИСПЛЕЙ] Hello\n"},
                      TapeCase{"KV-620",
                               {"DISP1Hello           ", "DISP2World           "},
                               "[ДИСПЛЕЙ] Hello\n[ДИСПЛЕЙ] Hello|World\n"},
                      TapeCase{"KV-510", {"DISp13      1250"}, "[ДИСПЛЕЙ] ЦІНА 12.50\n"},
                      TapeCase{"KV-510", {"DISp32        75"}, "[ДИСПЛЕЙ] РЕШТА 7.5\n"},
                      TapeCase{"KV-510", {"DISp00      1234"}, "[ДИСПЛЕЙ] 1234\n"},
                      TapeCase{"KV-540", {"DISp0101234567890"}, "[ДИСПЛЕЙ] 1.234567890\n"},
                      TapeCase{"KV-540", {"DISp22         5"}, "[ДИСПЛЕЙ] СУМА 0.5\n"},
                      TapeCase{"KV-510", {"DISp21       125"}, "[ДИСПЛЕЙ] СУМА 125.\n"},
                      TapeCase{"KV-041",
                               {"DIspРазом:", "DIsp 12.50"},
                               "[ЗОВН. ДИСПЛЕЙ] Разом:\n"
                               "[ЗОВН. ДИСПЛЕЙ] Разом: 12.50\n"}),
    [](const auto& param) { return std::to_string(param.index); });

struct DisplayCase {
    std::string model;
    std::vector<std::string> commands;
    // Both lines joined by "|", or empty when neither holds text.
    std::string customer;
    std::string external;

    friend void PrintTo(const DisplayCase& c, std::ostream* os) {
        *os << c.model << "_" << test::caseLabel(c.commands.back());
    }
};

class SimDisplays : public ::testing::TestWithParam<DisplayCase> {};

// No printer is set here; contents are read from the device state after the last command.
TEST_P(SimDisplays, ShowWhatTheHostLastPutOnThem) {
    Device device(ModelCatalog::find(GetParam().model), test::fixedTime);
    for (const std::string& command : GetParam().commands) {
        ASSERT_EQ(device.answer(command), Replies{"READY"}) << command;
    }
    EXPECT_EQ(device.state().display.customer(), GetParam().customer);
    EXPECT_EQ(device.state().display.external, GetParam().external);
}

// "|World" keeps the separator, so text on line two is not mistaken for line one. A bare DISP or
// DISp clears the customer display, and ESC @ clears the external one before XYZ. The external
// display keeps its latest 200 characters: of 150 a's and 100 b's, the oldest 50 a's drop out.
INSTANTIATE_TEST_SUITE_P(
    Contents, SimDisplays,
    ::testing::Values(DisplayCase{"KV-620", {"DISP2World           "}, "|World", ""},
                      DisplayCase{
                          "KV-620", {"DISP1Hello           ", "DISP2World", "DISP"}, "", ""},
                      DisplayCase{"KV-510", {"DISp13      1250", "DISp"}, "", ""},
                      DisplayCase{"KV-620", {"DIspABC", "DIsp\x1b@XYZ"}, "", "XYZ"},
                      DisplayCase{"KV-620",
                                  {"DIsp" + std::string(150, 'a'), "DIsp" + std::string(100, 'b')},
                                  "",
                                  std::string(100, 'a') + std::string(100, 'b')}),
    [](const auto& param) { return std::to_string(param.index); });

}  // namespace
}  // namespace kv5sim
