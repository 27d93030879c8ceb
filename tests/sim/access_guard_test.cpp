// Where the key stands, or which mode the Korvel-7 is in, decides what the register does:
// the refusals it gives elsewhere, and the position its configuration reports.
#include "access_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"
#include "cp866.h"
#include "device.h"
#include "fixed_clock.h"
#include "mode_passwords.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using Replies = std::vector<std::string>;

// The key byte of the configuration reply, counted on the line, one byte a letter.
char keyByte(Device& device, const std::string& command) {
    // The index counts from 0, so this is the 75th byte. A Cyrillic letter takes two bytes in
    // UTF-8 and one in CP866, so without the encoding any such letter before the key byte would
    // shift it. The command must bring at least one reply, and a first reply that is too short
    // makes at() throw.
    Cp866 codePage;
    return codePage.encode(device.answer(command).front()).value().at(74);
}

// What a command came to: its refusal, or READY when it was carried out.
std::string outcome(const Replies& replies) {
    if (replies.empty()) {
        return "no answer";
    }
    // A command that returns data puts it before the closing READY, so success is judged by the
    // last reply. Without that READY, the first reply is taken as the refusal.
    return replies.back() == "READY" ? "READY" : replies.front();
}

struct KeyCase {
    char key;
    std::string command;
    std::string outcome;

    // GoogleTest finds this through argument-dependent lookup and shows the key and command in
    // place of the parameter's raw bytes.
    friend void PrintTo(const KeyCase& c, std::ostream* os) {
        *os << c.key << "_" << test::caseLabel(c.command);
    }
};

class SimKeyPositions : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SimKeyPositions, TakeOnlyTheirOwnCommands) {
    // Each case gets a register of its own, so a check opened by one PREP01 cannot affect the next
    // case.
    Device device(ModelCatalog::find("KV-620"), test::fixedTime);
    device.turnKey(GetParam().key);
    EXPECT_EQ(outcome(device.answer(GetParam().command)), GetParam().outcome);
}

// The refusal depends on the command and not only on the key: NREP brings SOFTSLNREP at R, X and P
// alike and is taken at Z. The positions do not contain one another either, since ZREP1 passes at
// X and is refused at Z, while HEAD passes at both R and P. In the off position a known command is
// refused with SOFTSYSLOCK instead.
INSTANTIATE_TEST_SUITE_P(
    Positions, SimKeyPositions,
    ::testing::Values(KeyCase{'R', "PREP01", "READY"}, KeyCase{'R', "CAIOI0000000100", "READY"},
                      KeyCase{'R', "NULL", "READY"}, KeyCase{'R', "HEADМагазин", "READY"},
                      KeyCase{'R', "ZREP1", "SOFTSLZREP"}, KeyCase{'R', "NREP", "SOFTSLNREP"},
                      KeyCase{'R', "FIRN", "SOFTSLZREP"}, KeyCase{'R', "ARTZ", "SOFTSLZREP"},
                      KeyCase{'R', "ARMO1", "SOFTSLPROG"}, KeyCase{'X', "ZREP1", "READY"},
                      KeyCase{'X', "FIRN00010001", "READY"}, KeyCase{'X', "DIZV", "READY"},
                      KeyCase{'X', "GETD", "READY"}, KeyCase{'X', "CANC", "READY"},
                      KeyCase{'X', "KASS", "READY"}, KeyCase{'X', "PREP01", "SOFTSLWORK"},
                      KeyCase{'X', "CAIOI0000000100", "SOFTSLWORK"},
                      KeyCase{'X', "NULL", "SOFTSLWORK"}, KeyCase{'X', "NREP", "SOFTSLNREP"},
                      KeyCase{'Z', "NREP", "READY"}, KeyCase{'Z', "ARTZ", "READY"},
                      KeyCase{'Z', "ZREP1", "SOFTSLZREP"}, KeyCase{'Z', "PREP01", "SOFTSLWORK"},
                      KeyCase{'P', "ARMO1", "READY"}, KeyCase{'P', "CTIM120000", "READY"},
                      KeyCase{'P', "HEADМагазин", "READY"}, KeyCase{'P', "PREP01", "SOFTSLWORK"},
                      KeyCase{'P', "NREP", "SOFTSLNREP"},
                      // Off: nothing but the login and what a host reads right after it.
                      KeyCase{'O', "UPAS0000000000", "READY"}, KeyCase{'O', "CONF", "READY"},
                      KeyCase{'O', "CONf", "READY"}, KeyCase{'O', "CNAL", "READY"},
                      KeyCase{'O', "GLCN", "READY"}, KeyCase{'O', "dset", "READY"},
                      KeyCase{'O', "PREP01", "SOFTSYSLOCK"}, KeyCase{'O', "CANC", "SOFTSYSLOCK"},
                      KeyCase{'O', "ZREP1", "SOFTSYSLOCK"},
                      KeyCase{'O', "HEADМагазин", "SOFTSYSLOCK"},
                      KeyCase{'O', "TABL", "SOFTSYSLOCK"}, KeyCase{'O', "GETD", "SOFTSYSLOCK"},
                      // A command the model lacks is unknown wherever the key stands.
                      KeyCase{'O', "XXXX", "SOFTCOMMAN"}, KeyCase{'X', "SVSL26394", "SOFTCOMMAN"}));

TEST(SimKey, IsReportedAsItsBitAfterCONFAndItsDigitAfterCONf) {
    Device device(ModelCatalog::find("KV-510"), test::fixedTime);
    for (const auto& [letter, code] :
         std::vector<std::pair<char, char>>{{'R', 1}, {'X', 2}, {'Z', 4}, {'P', 8}, {'O', 0}}) {
        // P has code 8, so CONF must carry a byte of value 8 and CONf the character '8'. For O the
        // CONF byte is zero, which std::string holds like any other.
        device.turnKey(letter);
        EXPECT_EQ(keyByte(device, "CONF"), code) << letter;
        EXPECT_EQ(keyByte(device, "CONf"), '0' + code) << letter;
    }
    EXPECT_THROW(device.turnKey('Q'), std::invalid_argument);
    // The loop ended on O, hence the expected '0'; reordering its list changes this value.
    EXPECT_EQ(keyByte(device, "CONf"), '0') << "a refused turn moved the key";
}

class SimKorvel7 : public ::testing::Test {
protected:
    SimKorvel7() : device(ModelCatalog::find("KV-600"), test::fixedTime) {}

    // The fixture's device keeps its mode and any open check between calls, so the steps of one
    // test depend on their order. The next test starts with a new device.
    std::string say(const std::string& command) { return outcome(device.answer(command)); }

    Device device;
};

// The host's Z report on the Korvel-7: into the reports mode, the report, and back into
// registration; each mode takes only its own commands.
TEST_F(SimKorvel7, ModesSwitchedByPasswordTakeTheirOwnCommands) {
    EXPECT_EQ(say("NREP"), "SOFTSLNREP") << "registration mode";
    EXPECT_EQ(say("ZREP1"), "SOFTSLZREP");
    // The digit after SVSL picks the mode and the rest is its password: 2 and 6394 here, 3 and
    // 7416 or 1 and 5827 further down.
    EXPECT_EQ(say("SVSL26394"), "READY");
    EXPECT_EQ(say("PREP01"), "SOFTSLWORK");
    EXPECT_EQ(say("ZREP1"), "READY");
    // One mode takes both ZREP1 and NREP, which the models with a key split between X and Z.
    EXPECT_EQ(say("NREP"), "READY");
    EXPECT_EQ(say("FIRN"), "READY") << "the Z report just made";
    EXPECT_EQ(say("ARMO0"), "SOFTSLPROG");
    EXPECT_EQ(say("SVSL37416"), "READY");
    EXPECT_EQ(say("ARMO0"), "READY");
    EXPECT_EQ(say("PREP01"), "SOFTSLWORK");
    EXPECT_EQ(say("SVSL15827"), "READY");
    EXPECT_EQ(say("PREP01"), "READY");
    // The password is the right one, so the check opened by PREP01 is what causes this refusal;
    // after CANC a switch is accepted again.
    EXPECT_EQ(say("SVSL26394"), "SOFTPROTOC") << "no mode switch inside a check";
    EXPECT_EQ(say("CANC"), "READY");
    // Mode 0 is entered without a password.
    EXPECT_EQ(say("SVSL0"), "READY");
    EXPECT_EQ(say("PREP01"), "SOFTSYSLOCK");
    EXPECT_EQ(say("CONF"), "READY");
    EXPECT_EQ(say("SVSL15827"), "READY") << "the way out of the off mode";
    // The number stands at 1 after the whole sequence, so the NREP refused at the start did not
    // raise it.
    EXPECT_EQ(device.state().registers.lastZReport, 1u);
}

// The codes are the bits the keyed models report for O, R, X and P. The Z bit, 4, does not appear:
// the reports mode shows as X although it also takes NREP.
TEST_F(SimKorvel7, ShowsItsModeAsTheKeyThatWouldDoTheSame) {
    for (const auto& [command, key] : std::vector<std::pair<std::string, char>>{
             {"SVSL0", 0}, {"SVSL15827", 1}, {"SVSL26394", 2}, {"SVSL37416", 8}}) {
        ASSERT_EQ(say(command), "READY");
        EXPECT_EQ(keyByte(device, "CONF"), key) << command;
    }
    EXPECT_THROW(device.turnKey('X'), std::invalid_argument) << "it has no key";
}

TEST_F(SimKorvel7, TakesThePasswordsItIsGiven) {
    // The trailing comma counts: it supplies the third password, an empty one. The defaults are
    // replaced, so 6394 no longer opens mode 2.
    device.setModePasswords(ModePasswords::parse("1111,22,"));
    EXPECT_EQ(say("SVSL26394"), "SOFTPARAM");
    EXPECT_EQ(say("SVSL222"), "READY") << "a short password is sent as it is";
    EXPECT_EQ(say("SVSL3"), "READY") << "an empty password is no password";
    EXPECT_EQ(say("SVSL11111"), "READY");
    // After the mode digit 1 come five ones, which is not 1111; a comparison of only the first
    // four characters would let it through.
    EXPECT_EQ(say("SVSL111111"), "SOFTPARAM") << "the whole rest is the password";
}

TEST(SimModePasswords, AreThreeOfAtMostFourCharacters) {
    EXPECT_EQ(ModePasswords().all(), (std::array<std::string, 3>{"5827", "6394", "7416"}));
    // The limit is in characters, not bytes: "Пар1" is four characters but seven bytes in UTF-8.
    // An empty part is allowed between commas.
    EXPECT_EQ(ModePasswords::parse("Пар1,,9").all(), (std::array<std::string, 3>{"Пар1", "", "9"}));
    // These are, in turn, one part, two parts, four parts, a first password of five characters,
    // and a last one of five Cyrillic letters.
    for (const char* bad : {"", "1,2", "1,2,3,4", "12345,1,1", "1,1,ЖЖЖЖЖ"}) {
        EXPECT_THROW(ModePasswords::parse(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace kv5sim
