// The reports, queries, cash, text document, display and peripheral commands exactly as a
// host writes them, each with what the register answers on the model and at the key
// position a host meets it. A refused command leaves the register as it was.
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

using Replies = std::vector<std::string>;

// No key to turn: the Korvel-7, or a case that keeps the model's own position.
constexpr char kAsItStands = 0;

// Amounts are in hundredths and must agree with each other: 3 × 1050 = 3150. The last field is the
// article code.
const std::string kBread =  // 3 × 10.50 at А on the KV-620, article 12
    test::fields({"FISC", "Хліб        ", "000003150", "000001050", "00003", "1", "0", "А02000",
                  "000000", "000000", "000000", "000000", "000000", "000000", "000000", "0012"});
// The total of 3150 stands right after COMP and again in the last ten digits, so a new price or
// quantity in kBread means changing both here.
const std::string kPaid =
    test::fields({"COMP", "0000003150"}) + std::string(40, '0') + "0000003150";
// A complete check: opened, one line sold, paid. Cases use it when they need a day with sales, a
// last check to copy or a known article. PREP01 alone, by contrast, leaves the check open, which
// is how the cases during a check are set up. It has to be defined before the suites below, which
// copy it during static initialization.
const std::vector<std::string> kACheck{"PREP01", kBread, kPaid};

// An aggregate filled by position: before comes ahead of command here, while ready() and refused()
// take it last.
struct HostCase {
    // Also becomes the end of the test's name, so it must be unique within its suite and hold only
    // ASCII letters, digits and underscores, as GoogleTest demands.
    std::string label;
    std::string model;
    char key;
    std::vector<std::string> before;  // each answered READY last
    std::string command;
    // The full list in order, never empty, since the test reads its last entry to tell a refusal
    // from an accepted command.
    Replies replies;

    friend void PrintTo(const HostCase& c, std::ostream* os) { *os << c.label; }
};

// GoogleTest builds a new fixture for each case, so each starts with its own register and nothing
// carries over. The clock is a function that returns the same moment on each call, which lets the
// queries expect exact times.
class SimHostCommands : public ::testing::TestWithParam<HostCase> {
protected:
    SimHostCommands() : device(ModelCatalog::find(GetParam().model), test::fixedTime) {}

    Device device;
};

// The setup commands run at the position the model starts in, and only then is the key turned.
// ZReport, for instance, sells and pays first and turns to Z afterwards. Turning first would send
// the setup at the wrong position: cash in, for one, is refused with SOFTSLWORK at X.
TEST_P(SimHostCommands, AreAnsweredAsTheRegisterAnswersThem) {
    const HostCase& c = GetParam();
    for (const std::string& command : c.before) {
        const Replies replies = device.answer(command);
        // back() on an empty list is undefined, so emptiness is ruled out first. Both checks are
        // ASSERTs, to end the case rather than test a command on a register that was only half set
        // up.
        ASSERT_FALSE(replies.empty()) << command;
        ASSERT_EQ(replies.back(), "READY") << command;
    }
    if (c.key != kAsItStands) {
        device.turnKey(c.key);
    }
    // Taken after the setup and the key turn, so any difference found later comes from the command
    // under test alone.
    const DeviceState before = device.state();
    EXPECT_EQ(device.answer(c.command), c.replies);
    // A refusal is any answer that does not end in READY. State is not compared for accepted
    // commands, so a case that expects READY proves the answer but not the effect.
    if (c.replies.back() != "READY") {
        EXPECT_EQ(device.state(), before) << "a refused command changed the register";
    }
}

// For commands answered by READY alone. One that returns data first, such as GETD, needs a
// HostCase written out with both replies.
HostCase ready(std::string label, std::string model, char key, std::string command,
               std::vector<std::string> before = {}) {
    return {std::move(label),  std::move(model),   key,
            std::move(before), std::move(command), {"READY"}};
}

// The refusal must be the only reply; the test then also checks that the state did not change.
HostCase refused(std::string label, std::string model, char key, std::string command,
                 std::string refusal, std::vector<std::string> before = {}) {
    return {std::move(label),  std::move(model),   key,
            std::move(before), std::move(command), {std::move(refusal)}};
}

// NREP and nrep are different commands: the first accepts a day with or without sales, the second
// is refused once something was sold. A number range is two four-digit numbers, so IREN00050012
// asks for 5 to 12; it may not start at zero or run backwards. A date range is two dates written
// year, month, day, and equal dates ask for one day. 20100229 is refused because 2010 is not a
// leap year. IREN or FIRN with nothing after it asks for the last Z-report, which KV-450 refuses
// as it has none yet.
INSTANTIATE_TEST_SUITE_P(
    Reports, SimHostCommands,
    ::testing::Values(
        ready("XReport", "KV-620", 'X', "ZREP1"),
        ready("XReportAfterAnOpenDay", "KV-620", 'X', "ZREP1", kACheck),
        refused("XReportOfAnotherKind", "KV-620", 'X', "ZREP2", "SOFTPARAM"),
        refused("XReportDuringACheck", "KV-620", 'X', "ZREP1", "SOFTPROTOC", {"PREP01"}),
        ready("ZReport", "KV-620", 'Z', "NREP", kACheck),
        ready("ZReportOfAnEmptyDay", "KV-620", 'Z', "NREP"),
        refused("ZReportDuringACheck", "KV-620", 'Z', "NREP", "SOFTPROTOC", {"PREP01"}),
        ready("ZeroZReport", "KV-620", 'Z', "nrep"),
        ready("ZeroZReportOnClass8", "KV-610", 'Z', "nrep"),
        refused("ZeroZReportAfterSales", "KV-620", 'Z', "nrep", "SOFTPROTOC", kACheck),
        refused("ZeroZReportOnClass4", "KV-510", 'Z', "nrep", "SOFTCOMMAN"),
        refused("ZeroZReportOnFamily0", "KV-041", 'Z', "nrep", "SOFTCOMMAN"),
        ready("LastZReportByNumber", "KV-041", 'X', "IREN"),
        ready("NumberRange", "KV-041", 'X', "IREN00050012"),
        ready("NumberRangeAtZ", "KV-441", 'Z', "IREN00010003"),
        ready("NumberRangeOnClass2", "KV-450", 'X', "IREN00010001"),
        refused("NoZReportYet", "KV-450", 'X', "IREN", "SOFTPARAM"),
        refused("NumberAboveFourDigits", "KV-041", 'X', "IREN000110000", "SOFTPARAM"),
        refused("NumberRangeReversed", "KV-041", 'X', "IREN00120005", "SOFTPARAM"),
        refused("NumberRangeFromZero", "KV-041", 'X', "IREN00000005", "SOFTPARAM"),
        refused("NumberRangeAtR", "KV-041", 'R', "IREN00050012", "SOFTSLZREP"),
        ready("LaterNumberRange", "KV-620", 'X', "FIRN00050012"),
        ready("LastZReportByLaterName", "KV-610", 'X', "FIRN"),
        refused("EarlyNameOnClass9", "KV-620", 'X', "IREN00050012", "SOFTCOMMAN"),
        refused("LaterNameOnFamily0", "KV-041", 'X', "FIRN00050012", "SOFTCOMMAN"),
        refused("LaterNameOnClass2", "KV-450", 'X', "FIRN00010001", "SOFTCOMMAN"),
        ready("DateRange", "KV-041", 'X', "IREP2010030120100331"),
        ready("LastZReportByDate", "KV-041", 'X', "IREP"),
        ready("LaterDateRange", "KV-620", 'Z', "FIRP2010030120100331"),
        ready("OneDay", "KV-620", 'X', "FIRP2024030520240305"),
        refused("DateRangeReversed", "KV-041", 'X', "IREP2010033120100301", "SOFTPARAM"),
        refused("NoSuchDay", "KV-041", 'X', "IREP2010022920100331", "SOFTPARAM"),
        refused("NoDateAtAll", "KV-041", 'X', "IREPInvalid DateTimeInvalid DateTime", "SOFTPARAM"),
        refused("DateRangeCutShort", "KV-620", 'X', "FIRP201003012010033", "SOFTPARAM"),
        ready("ArticleReport", "KV-620", 'X', "ARTZ", kACheck),
        ready("DiscountReport", "KV-620", 'Z', "DIZV"),
        refused("DiscountReportAtR", "KV-620", 'R', "DIZV", "SOFTSLZREP"),
        refused("ArticleReportDuringACheck", "KV-620", 'X', "ARTZ", "SOFTPROTOC", {"PREP01"})),
    [](const auto& param) { return param.param.label; });

// KV-600 changes mode by command instead of by key: SVSL, a mode digit, then that mode's own
// four-digit password, with mode 0 taking none. A wrong password gets the same SOFTPARAM as a
// malformed command, and an open check blocks even a correct one. ARMO takes 0 to 2 at P only, and
// is refused with SOFTNREP once a check was opened that day, even if that check was cancelled.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimHostCommands,
    ::testing::Values(
        ready("Registration", "KV-600", kAsItStands, "SVSL15827"),
        ready("Reports", "KV-600", kAsItStands, "SVSL26394"),
        ready("Programming", "KV-600", kAsItStands, "SVSL37416"),
        ready("Off", "KV-600", kAsItStands, "SVSL0"),
        refused("ReportsWithTheRegistrationPassword", "KV-600", kAsItStands, "SVSL25827",
                "SOFTPARAM"),
        refused("PasswordCutShort", "KV-600", kAsItStands, "SVSL2639", "SOFTPARAM"),
        refused("OffWithAPassword", "KV-600", kAsItStands, "SVSL05827", "SOFTPARAM"),
        refused("NoSuchMode", "KV-600", kAsItStands, "SVSL45827", "SOFTPARAM"),
        refused("NoMode", "KV-600", kAsItStands, "SVSL", "SOFTPARAM"),
        refused("ModeDuringACheck", "KV-600", kAsItStands, "SVSL26394", "SOFTPROTOC", {"PREP01"}),
        refused("ModeSwitchOnAKeyModel", "KV-620", 'R', "SVSL15827", "SOFTCOMMAN"),
        ready("ArticleModeLong", "KV-620", 'P', "ARMO2"),
        ready("ArticleModeUnchanged", "KV-620", 'P', "ARMO1"),
        refused("ArticleModeNegative", "KV-620", 'P', "ARMO-1", "SOFTPARAM"),
        refused("ArticleModeThree", "KV-620", 'P', "ARMO3", "SOFTPARAM"),
        refused("ArticleModeAtR", "KV-620", 'R', "ARMO0", "SOFTSLPROG"),
        refused("ArticleModeInAnOpenDay", "KV-620", 'P', "ARMO0", "SOFTNREP", kACheck),
        refused("ArticleModeAfterACancelledCheck", "KV-620", 'P', "ARMO0", "SOFTNREP",
                {"PREP01", "CANC"}),
        ready("TaxesPerLine", "KV-620", 'R', "PPMD"), ready("TaxesOnTotal", "KV-041", 'R', "PPMD1"),
        refused("TaxModeDuringACheck", "KV-620", 'R', "PPMD", "SOFTPROTOC", {"PREP01"})),
    [](const auto& param) { return param.param.label; });

// GETD answers day, month, two-digit year, then the time: 050324140709 is 5 March 2024, 14:07:09.
// CTIM093005 moves only the time part, to 093005, and the date stays. The refused ARTD0000 and
// ARTD12 run after article 12 was sold, so the code itself is at fault and not an empty article
// table. At O most of these queries get SOFTSYSLOCK, but GLCN and the UPAS login are still
// answered.
INSTANTIATE_TEST_SUITE_P(
    Queries, SimHostCommands,
    ::testing::Values(
        HostCase{"Clock", "KV-620", 'R', {}, "GETD", {"GETD050324140709", "READY"}},
        HostCase{"ClockAtX", "KV-041", 'X', {}, "GETD", {"GETD050324140709", "READY"}},
        HostCase{
            "ClockAfterCTIM", "KV-620", 'R', {"CTIM093005"}, "GETD", {"GETD050324093005", "READY"}},
        refused("ClockWithArguments", "KV-620", 'R', "GETD1", "SOFTPARAM"),
        refused("UnknownArticle", "KV-620", 'R', "ARTD0012", "SOFTBADART"),
        refused("ArticleZero", "KV-620", 'R', "ARTD0000", "SOFTBADART", kACheck),
        refused("ArticleNotACode", "KV-620", 'R', "ARTD12", "SOFTBADART", kACheck),
        refused("CashRegistersWithArguments", "KV-620", 'R', "CCAS0", "SOFTPARAM"),
        refused("AnythingAtO", "KV-620", 'O', "CCAS", "SOFTSYSLOCK"),
        refused("ClockAtO", "KV-620", 'O', "GETD", "SOFTSYSLOCK"),
        HostCase{"CountersAtO",
                 "KV-041",
                 'O',
                 {},
                 "GLCN",
                 {"GLCN0000000123000000004500000000070 10012", "READY"}},
        ready("LoginAtO", "KV-620", 'O', "UPAS0000000000Касир")),
    [](const auto& param) { return param.param.label; });

INSTANTIATE_TEST_SUITE_P(
    CashAndDocuments, SimHostCommands,
    ::testing::Values(
        ready("SetTime", "KV-620", 'R', "CTIM093005"),
        ready("LastSecond", "KV-620", 'R', "CTIM235959"),
        ready("Midnight", "KV-620", 'R', "CTIM000000"),
        refused("Hour24", "KV-620", 'R', "CTIM240000", "SOFTPARAM"),
        refused("Minute60", "KV-620", 'R', "CTIM126000", "SOFTPARAM"),
        refused("TimeCutShort", "KV-620", 'R', "CTIM0930", "SOFTPARAM"),
        refused("TimeDuringACheck", "KV-620", 'R', "CTIM093005", "SOFTPROTOC", {"PREP01"}),
        ready("CashIn", "KV-620", 'R', "CAIOI0000015000"),
        ready("CashOutOfWhatCameIn", "KV-620", 'R', "CAIOO0000015000", {"CAIOI0000015000"}),
        refused("CashOutOfAnEmptyDrawer", "KV-620", 'R', "CAIOO0000015000", "SOFTNEED"),
        refused("CashOutBeyondTheDrawer", "KV-620", 'R', "CAIOO0000015001", "SOFTNEED",
                {"CAIOI0000015000"}),
        refused("CashAmountOfElevenDigits", "KV-620", 'R', "CAIOI00000150000", "SOFTPARAM"),
        refused("CashOfNothing", "KV-620", 'R', "CAIOI0000000000", "SOFTPARAM"),
        refused("CashNeitherInNorOut", "KV-620", 'R', "CAIOX0000015000", "SOFTPARAM"),
        refused("CashAtX", "KV-620", 'X', "CAIOI0000015000", "SOFTSLWORK"),
        refused("CashDuringACheck", "KV-620", 'R', "CAIOI0000015000", "SOFTPROTOC", {"PREP01"}),
        ready("NullCheck", "KV-620", 'R', "NULL"),
        refused("NullCheckDuringACheck", "KV-620", 'R', "NULL", "SOFTPROTOC", {"PREP01"}),
        ready("CopyOfTheLastCheck", "KV-620", 'R', "COPY", kACheck),
        ready("CopyOfANullCheck", "KV-620", 'R', "COPY", {"NULL"}),
        refused("CopyOfNoCheck", "KV-620", 'R', "COPY", "SOFTPROTOC"),
        refused("CopyDuringACheck", "KV-620", 'R', "COPY", "SOFTPROTOC", {"NULL", "PREP01"}),
        ready("TextDocumentBegins", "KV-620", 'R', "DBEG1", {"CTXT", "TEXT100Рядок"}),
        ready("TextDocumentWithoutJournal", "KV-041", 'R', "DBEG0"),
        ready("TextDocumentPrinted", "KV-620", 'R', "PRTX", {"CTXT", "TEXT100Рядок", "DBEG1"}),
        ready("TextDocumentLine", "KV-620", 'R', "PRTXЩе рядок", {"DBEG0"}),
        refused("TextDocumentNotBegun", "KV-620", 'R', "PRTX", "SOFTPROTOC"),
        refused("TextDocumentBegunTwice", "KV-620", 'R', "DBEG1", "SOFTPROTOC", {"DBEG1"}),
        refused("TextDocumentJournalFlag", "KV-620", 'R', "DBEG2", "SOFTPARAM"),
        refused("TextDocumentDuringACheck", "KV-620", 'R', "DBEG1", "SOFTPROTOC", {"PREP01"}),
        refused("CheckDuringATextDocument", "KV-620", 'R', "PREP01", "SOFTPROTOC", {"DBEG1"}),
        refused("TextDocumentLineTooLong", "KV-620", 'R', "PRTX" + std::string(37, 'x'),
                "SOFTPARAM", {"DBEG1"}),
        refused("TextDocumentAtX", "KV-620", 'X', "DBEG1", "SOFTSLWORK")),
    [](const auto& param) { return param.param.label; });

// DISP, DISp and DIsp differ only in letter case yet are three commands: text display, numeric
// display and external display. Which of the first two a model accepts depends on its display; the
// other gets SOFTCOMMAN. In DISp the last ten characters are the digits, padded with spaces on the
// left, so nine are refused. DIsp takes up to 200 characters, and a leading escape pair counts
// towards them: 2 + 198 passes, 2 + 199 does not. CUTR wants two digits on KV-510 but three on
// KV-610 and KV-620.
INSTANTIATE_TEST_SUITE_P(
    Peripherals, SimHostCommands,
    ::testing::Values(
        ready("Drawer", "KV-620", 'R', "KASS"), ready("DrawerAtX", "KV-620", 'X', "KASS"),
        refused("DrawerAtO", "KV-620", 'O', "KASS", "SOFTSYSLOCK"),
        ready("CutOnClass4", "KV-510", 'R', "CUTR10"),
        ready("CutAndBeepOnClass4", "KV-510", 'R', "CUTR11"),
        ready("PartialCutOnClass9", "KV-620", 'R', "CUTR101"),
        ready("CutAndBeepOnClass8", "KV-610", 'R', "CUTR110"),
        refused("CutWithoutPartOnClass9", "KV-620", 'R', "CUTR10", "SOFTPARAM"),
        refused("PartialCutOnClass4", "KV-510", 'R', "CUTR101", "SOFTPARAM"),
        refused("PartialCutOfFive", "KV-620", 'R', "CUTR105", "SOFTPARAM"),
        refused("CutOnFamily0", "KV-041", 'R', "CUTR11", "SOFTCOMMAN"),
        ready("FeedNothing", "KV-620", 'R', "FEED0"), ready("FeedFive", "KV-041", 'R', "FEED5"),
        ready("FeedMost", "KV-620", 'R', "FEED255"),
        refused("FeedTooMuch", "KV-620", 'R', "FEED256", "SOFTPARAM"),
        refused("FeedNoCount", "KV-620", 'R', "FEED", "SOFTPARAM"),
        ready("TextDisplayFirstLine", "KV-041", 'R', "DISP1Hello           "),
        ready("TextDisplaySecondLine", "KV-620", 'R', "DISP2Сума       12.50"),
        ready("TextDisplayCleared", "KV-620", 'R', "DISP"),
        refused("TextDisplayLineTooLong", "KV-620", 'R', "DISP1" + std::string(17, 'x'),
                "SOFTPARAM"),
        refused("TextDisplayThirdLine", "KV-620", 'R', "DISP3Hello", "SOFTPARAM"),
        refused("TextDisplayOnANumericOne", "KV-510", 'R', "DISP1Hello           ", "SOFTCOMMAN"),
        ready("PriceOnTheNumericDisplay", "KV-510", 'R', "DISp13      1250"),
        ready("TotalOnTheNumericDisplay", "KV-610", 'R', "DISp00      1234"),
        ready("ChangeOnTheNumericDisplay", "KV-450", 'R', "DISp32        75"),
        ready("AllDecimalsOnTheNumericDisplay", "KV-600", kAsItStands, "DISp0101234567890"),
        ready("NumericDisplayCleared", "KV-540", 'R', "DISp"),
        refused("NumericDisplayIndicatorFour", "KV-510", 'R', "DISp43      1250", "SOFTPARAM"),
        refused("NumericDisplayNineCharacters", "KV-510", 'R', "DISp13     1250", "SOFTPARAM"),
        refused("NumericDisplayLetters", "KV-510", 'R', "DISp13    12A50", "SOFTPARAM"),
        refused("NumericDisplayOnATextOne", "KV-620", 'R', "DISp13      1250", "SOFTCOMMAN"),
        refused("NumericDisplayOnFamily0", "KV-441", 'R', "DISp13      1250", "SOFTCOMMAN"),
        ready("ExternalDisplay", "KV-041", 'R', "DIspДякуємо за покупку"),
        ready("ExternalDisplayCleared", "KV-620", 'R', "DIsp\x1b@" + std::string(198, 'x')),
        ready("ExternalDisplayFull", "KV-510", 'R', "DIsp" + std::string(200, 'x')),
        refused("ExternalDisplayOverfull", "KV-620", 'R', "DIsp" + std::string(201, 'x'),
                "SOFTPARAM"),
        refused("ExternalDisplayClearedOverfull", "KV-620", 'R',
                "DIsp\x1b@" + std::string(199, 'x'), "SOFTPARAM")),
    [](const auto& param) { return param.param.label; });

}  // namespace
}  // namespace kv5sim
