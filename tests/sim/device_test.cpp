/*
 * Checks what the simulated device answers to a message and what state the message leaves behind.
 * A message passes several layers: a silent device says nothing, then a queued one-shot reply is
 * used, then a rule set by the test, and only then does the model carry out the command itself.
 * Only that last layer can log in or open a check. The tests also cover the limits on texts, which
 * must fit the code page and their fields, and a fixed clock keeps dates and times predictable.
 */
#include "device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"
#include "cp866.h"
#include "fixed_clock.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using Replies = std::vector<std::string>;

class SimDevice : public ::testing::Test {
protected:
    // The model is chosen when the device is built, so a test that needs another one derives a
    // fixture and passes it here.
    explicit SimDevice(const DeviceModel& model = ModelCatalog::find(ModelCatalog::kDefault))
        : device(model, test::fixedTime) {}

    // The configuration reply as it goes on the line, where the positions count.
    std::string configurationOnWire() {
        const Replies replies = device.answer("CONF");
        EXPECT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies.at(1), "READY");
        return codePage.encode(replies.at(0)).value_or("<not cp866>");
    }

    // Throws when the text has a character outside the code page, so a bad expectation cannot go
    // unnoticed.
    std::string wire(std::string_view text) { return codePage.encode(text).value(); }

    Cp866 codePage;
    Device device;
};

// A piece of the configuration reply, measured in bytes after encoding, where each character takes
// exactly one.
struct Field {
    std::size_t at;
    std::size_t size;
    std::string text;
};

// The fields follow each other without gaps: each starts where the one before ends, and the last,
// at 156 with 8 bytes, gives the total of 164. One field of the wrong width would therefore move
// everything behind it.
TEST_F(SimDevice, ConfigurationFieldsSitWhereHostsReadThem) {
    const DeviceModel& model = device.model();
    std::string owner = wire(model.owner);
    // Fills a short owner name with blanks up to the width of its field.
    owner.resize(36, ' ');
    const std::string reply = configurationOnWire();
    const std::vector<Field> fields{
        {0, 4, "CONF"},
        {4, 10, std::string(model.serialNumber)},
        {14, 10, std::string(model.fiscalNumber)},
        {24, 36, owner},
        {60, 8, "20240305"},
        {68, 6, "140709"},
        {74, 1, "\x01"},
        {75, 65, std::string(65, ' ')},
        {140, 8, std::string(model.currencyDate)},
        {148, 1, "2"},
        {149, 3, "\x83\x90\x8D"},
        {152, 4, std::string(model.softwareCode)},
        {156, 8, std::string(model.softwareDate)},
    };
    // Stops the test on a wrong length, because substr throws when its start lies beyond the end.
    ASSERT_EQ(reply.size(), 164u);
    for (const Field& field : fields) {
        EXPECT_EQ(reply.substr(field.at, field.size), field.text) << "at " << field.at;
    }
}

DeviceModel longOwner() {
    DeviceModel model = ModelCatalog::find(ModelCatalog::kDefault);
    // 40 two-byte letters: cutting by bytes would leave 18 and shift every later field.
    model.owner = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";
    return model;
}

class SimDeviceLongOwner : public SimDevice {
protected:
    SimDeviceLongOwner() : SimDevice(longOwner()) {}
};

TEST_F(SimDeviceLongOwner, OwnerIsCutToItsFieldByCharacters) {
    const std::string reply = configurationOnWire();
    ASSERT_EQ(reply.size(), 164u);
    // The letter is the single byte 0x86 on the line, so 36 of the 40 letters fill the field and
    // the date still starts at 60.
    EXPECT_EQ(reply.substr(24, 36), std::string(36, '\x86'));
    EXPECT_EQ(reply.substr(60, 8), "20240305");
}

struct AnswerCase {
    std::string message;
    Replies replies;

    friend void PrintTo(const AnswerCase& c, std::ostream* os) {
        *os << test::caseLabel(c.message);
    }
};

class SimDeviceBuiltins : public SimDevice, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(SimDeviceBuiltins, Answer) {
    EXPECT_EQ(device.answer(GetParam().message), GetParam().replies);
}

// Command names are four characters and depend on case, so "UPA" and "conf" are unknown.
// "UPAS0000" is recognised but refused, which gives SOFTUPAS instead of SOFTCOMMAN.
INSTANTIATE_TEST_SUITE_P(
    Commands, SimDeviceBuiltins,
    ::testing::Values(AnswerCase{"UPAS0000000000", {"READY"}}, AnswerCase{"UPAS0000", {"SOFTUPAS"}},
                      AnswerCase{"UPA", {"SOFTCOMMAN"}}, AnswerCase{"conf", {"SOFTCOMMAN"}},
                      AnswerCase{"PPMD1", {"READY"}}, AnswerCase{"CANC", {"READY"}},
                      AnswerCase{"XXXX", {"SOFTCOMMAN"}}, AnswerCase{"", {"SOFTCOMMAN"}}));

// The longest match wins, and at equal length a rule beats the model. "C" is shorter than CANC and
// CONF, so it only catches CXYZ, which the model does not know. "UPAS" ties with the built-in
// command and takes it over, and for UPASS1 the five-letter rule beats the four-letter one.
TEST_F(SimDevice, RulesOverrideBuiltinsOnlyWhereTheyMatchAsLongOrLonger) {
    device.setRule({.prefix = "C", .replies = {"any C"}});
    device.setRule({.prefix = "UPAS", .replies = {}});
    device.setRule({.prefix = "UPASS", .replies = {"longer"}});
    EXPECT_EQ(device.answer("CXYZ"), Replies{"any C"});
    EXPECT_EQ(device.answer("CANC"), Replies{"READY"}) << "a shorter rule took over CANC";
    EXPECT_EQ(device.answer("CONF").size(), 2u) << "a shorter rule took over CONF";
    EXPECT_EQ(device.answer("UPAS"), Replies{});
    EXPECT_EQ(device.answer("UPASS1"), Replies{"longer"});

    device.setRule({.prefix = "CONF", .replies = {"MINE"}});
    EXPECT_EQ(device.answer("CONF"), Replies{"MINE"});
    EXPECT_TRUE(device.eraseRule("CONF"));
    EXPECT_EQ(device.answer("CONF").size(), 2u);

    device.setRule({.prefix = "XYZW", .replies = {"READY"}});
    EXPECT_EQ(device.answer("XYZW1"), Replies{"READY"}) << "a rule adds what the model lacks";

    device.setRule({.prefix = "PREP", .replies = {"HARDPAPER"}});
    EXPECT_EQ(device.answer("PREP01"), Replies{"HARDPAPER"});
    EXPECT_FALSE(device.checkOpen()) << "a command a rule answered was carried out";
}

// The sink is called only when a command really changed the state. PREP02 comes while a check is
// already open and the second CANC finds none, so six commands give just two calls.
TEST_F(SimDevice, WhoeverKeepsTheStateHearsOfEachChangeOnce) {
    std::vector<std::string> kept;
    device.setStateSink(
        [&](const DeviceState& state) { kept.push_back(state.check ? "open" : "closed"); });
    device.answer("CONF");
    device.answer("PREP01");
    device.answer("PREP02");
    device.answer("XXXX");
    device.answer("CANC");
    device.answer("CANC");
    EXPECT_EQ(kept, (std::vector<std::string>{"open", "closed"}));
}

TEST_F(SimDevice, SilentAnswersNothingNotEvenProbes) {
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});
    device.setSilent(true);
    EXPECT_EQ(device.answerProbe(), Replies{});
    EXPECT_EQ(device.answer("CONF"), Replies{});
    EXPECT_EQ(device.answer("XXXX"), Replies{});
    device.setSilent(false);
    EXPECT_EQ(device.answer("XXXX"), Replies{"SOFTCOMMAN"});
}

// A rule is taken whole or not at all: one bad reply in a list, a reply that is too long, or a
// prefix that cannot be encoded refuses it. The last line shows that no part of it stayed behind.
TEST_F(SimDevice, RefusesRulesThatCannotGoOnTheLine) {
    EXPECT_THROW(device.setRule({.prefix = "X", .replies = {"OK", "5 €"}}), std::invalid_argument);
    EXPECT_THROW(device.setRule({.prefix = "X", .replies = {std::string(1096, 'A')}}),
                 std::invalid_argument);
    EXPECT_THROW(device.setRule({.prefix = "中", .replies = {"A"}}), std::invalid_argument);
    EXPECT_EQ(device.answer("X"), Replies{"SOFTCOMMAN"}) << "a refused rule was kept";
}

struct LoginCase {
    std::string password;
    std::string message;
    std::string reply;

    friend void PrintTo(const LoginCase& c, std::ostream* os) {
        *os << test::caseLabel(c.password + "_" + c.message);
    }
};

class SimDeviceLogin : public SimDevice, public ::testing::WithParamInterface<LoginCase> {};

// The ten characters after UPAS are the password field, padded with blanks, and the name follows.
// With password 5827, "5827Касир" fails because the name runs into the field, while a message that
// ends early counts as padded. A leading blank is part of the password. In the last case the field
// reads "ПАРОЛЬ12Ів", which is not the password.
TEST_P(SimDeviceLogin, ComparesTheWholeBlankPaddedField) {
    device.setPassword(GetParam().password);
    EXPECT_EQ(device.answer(GetParam().message), Replies{GetParam().reply});
    EXPECT_EQ(device.loggedIn(), GetParam().reply == "READY");
}

INSTANTIATE_TEST_SUITE_P(
    Logins, SimDeviceLogin,
    ::testing::Values(LoginCase{"0000000000", "UPAS0000000000Іван", "READY"},
                      LoginCase{"0000000000", "UPAS0000000001Іван", "SOFTUPAS"},
                      LoginCase{"0000000000", "UPAS000000000", "SOFTUPAS"},
                      LoginCase{"0000000000", "UPAS", "SOFTUPAS"},
                      LoginCase{"5827", "UPAS5827      Касир", "READY"},
                      LoginCase{"5827", "UPAS5827Касир", "SOFTUPAS"},
                      LoginCase{"5827", "UPAS5827", "READY"},
                      LoginCase{"5827", "UPAS 5827     Касир", "SOFTUPAS"},
                      LoginCase{"", "UPAS", "READY"}, LoginCase{"", "UPAS          Касир", "READY"},
                      // Characters, not bytes: each letter is one byte on the line.
                      LoginCase{"пароль", "UPASпароль    Іван", "READY"},
                      LoginCase{"ПАРОЛЬ1234", "UPASПАРОЛЬ1234Іван", "READY"},
                      LoginCase{"ПАРОЛЬ1234", "UPASПАРОЛЬ12Іван", "SOFTUPAS"}));

TEST_F(SimDevice, AWrongLoginLogsOut) {
    device.answer("UPAS0000000000");
    // Without a proven login first, the check for logging out would pass even if logging in never
    // worked.
    ASSERT_TRUE(device.loggedIn());
    EXPECT_EQ(device.answer("UPAS1111111111"), Replies{"SOFTUPAS"});
    EXPECT_FALSE(device.loggedIn());
}

// Eleven characters do not fit the ten-character field. Ten Cyrillic letters do, although they
// take twenty bytes in UTF-8, because the limit counts characters.
TEST_F(SimDevice, RefusesPasswordsNoLoginCanCarry) {
    EXPECT_THROW(device.setPassword("12345678901"), std::invalid_argument);
    EXPECT_THROW(device.setPassword("5 €"), std::invalid_argument);
    EXPECT_NO_THROW(device.setPassword("ЖЖЖЖЖЖЖЖЖЖ"));
    EXPECT_EQ(device.answer("UPASЖЖЖЖЖЖЖЖЖЖ"), Replies{"READY"});
}

TEST_F(SimDevice, OneShotRepliesGoOneToEachFollowingCommand) {
    device.queueNext({"HARDPAPER"});
    device.queueNext({});
    device.queueNext({"SOFT24HOUR", "READY"});
    EXPECT_EQ(device.nextQueued(), 3u);
    EXPECT_EQ(device.answer("CONF"), Replies{"HARDPAPER"});
    // The good login meets an empty one-shot reply, so the host hears nothing and the device does
    // not log in either.
    EXPECT_EQ(device.answer("UPAS0000000000"), Replies{});
    EXPECT_FALSE(device.loggedIn()) << "a command answered by a one-shot reply was carried out";
    EXPECT_EQ(device.answer("XXXX"), (Replies{"SOFT24HOUR", "READY"}));
    EXPECT_EQ(device.nextQueued(), 0u);
    EXPECT_EQ(device.answer("XXXX"), Replies{"SOFTCOMMAN"});
}

TEST_F(SimDevice, OneShotReplyWinsOverRulesAndLeavesThem) {
    device.setRule({.prefix = "CONF", .replies = {"MINE"}});
    device.queueNext({"ONCE"});
    EXPECT_EQ(device.answer("CONF"), Replies{"ONCE"});
    EXPECT_EQ(device.answer("CONF"), Replies{"MINE"});
}

// Only a command the device hears takes a one-shot reply: not the probe, and nothing
// while it is silent.
TEST_F(SimDevice, OneShotReplyWaitsForACommandTheDeviceHears) {
    device.queueNext({"ONCE"});
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});
    device.setSilent(true);
    EXPECT_EQ(device.answer("CONF"), Replies{});
    device.setSilent(false);
    EXPECT_EQ(device.nextQueued(), 1u);
    EXPECT_EQ(device.answer("XXXX"), Replies{"ONCE"});
}

// The READY lost on the line: the command is carried out, only its last reply goes
// missing. Neither a one-shot reply nor a command the device does not hear takes the fault.
TEST_F(SimDevice, DropReadyLosesTheReadyOfTheNextCommandCarriedOut) {
    // Two lost replies are queued. The one-shot answer keeps its READY and the silent device uses
    // none, so two remain; GLCN then takes one and the refused XXXX the other, after which GLCN
    // ends in READY again.
    device.dropNextReady();
    device.dropNextReady();
    device.queueNext({"ONCE", "READY"});
    EXPECT_EQ(device.answer("XXXX"), (Replies{"ONCE", "READY"}));
    device.setSilent(true);
    EXPECT_EQ(device.answer("GLCN"), Replies{});
    device.setSilent(false);
    EXPECT_EQ(device.readyDropsQueued(), 2u);
    const Replies counters = device.answer("GLCN");
    // Ends the test if nothing came back, since front() on an empty vector is undefined.
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters.front().substr(0, 4), "GLCN");
    // A refusal has no READY to lose, and takes its turn all the same.
    EXPECT_EQ(device.answer("XXXX"), Replies{"SOFTCOMMAN"});
    EXPECT_EQ(device.readyDropsQueued(), 0u);
    EXPECT_EQ(device.answer("GLCN").back(), "READY");
    // With a prefix, the commands before the one it names keep their READY.
    device.dropNextReady("GLCN");
    EXPECT_EQ(device.answer("CONF").back(), "READY");
    EXPECT_EQ(device.answer("GLCN").size(), 1u);
    EXPECT_EQ(device.readyDropsQueued(), 0u);
}

// The queue holds at most kMaxNext entries, and an entry without replies counts too. Both
// refusals, for a bad text and for a full queue, leave the queue as it was.
TEST_F(SimDevice, OneShotRepliesAreCheckedAndBounded) {
    EXPECT_THROW(device.queueNext({"OK", "5 €"}), std::invalid_argument);
    EXPECT_EQ(device.nextQueued(), 0u) << "a refused one-shot reply was kept";
    for (std::size_t i = 0; i < Device::kMaxNext; ++i) {
        device.queueNext({});
    }
    EXPECT_THROW(device.queueNext({}), std::invalid_argument);
    EXPECT_EQ(device.nextQueued(), Device::kMaxNext);
}

// The fault goes from armed to tripped on a good login only; a refused one leaves it armed. The
// READY for that login is still sent, and silence starts with the next message, probes included.
// Switching the fault off also ends the silence.
TEST_F(SimDevice, SilentAfterLoginWaitsForAGoodLoginThenAnswersNothing) {
    device.setSilentAfterLogin(true);
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});
    EXPECT_EQ(device.answer("UPAS9999999999"), Replies{"SOFTUPAS"});
    EXPECT_EQ(device.answer("CONF").size(), 2u);
    EXPECT_EQ(device.silentAfterLogin(), Device::AfterLogin::Armed);

    EXPECT_EQ(device.answer("UPAS0000000000"), Replies{"READY"});
    EXPECT_EQ(device.silentAfterLogin(), Device::AfterLogin::Tripped);
    EXPECT_EQ(device.answer("CONF"), Replies{});
    EXPECT_EQ(device.answer("UPAS0000000000"), Replies{});
    EXPECT_EQ(device.answerProbe(), Replies{});

    device.setSilentAfterLogin(false);
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});
    EXPECT_EQ(device.answer("XXXX"), Replies{"SOFTCOMMAN"});
}

// A login made before arming does not count: the device keeps answering until the next good login
// trips the fault.
TEST_F(SimDevice, SilentAfterLoginSetWhileLoggedInWaitsForTheNextLogin) {
    device.answer("UPAS0000000000");
    device.setSilentAfterLogin(true);
    EXPECT_EQ(device.answer("CONF").size(), 2u);
    EXPECT_EQ(device.answer("UPAS0000000000"), Replies{"READY"});
    EXPECT_EQ(device.answerProbe(), Replies{});
}

// The text replaces the answer to the probe and nothing else. A refused text leaves the earlier
// one in force, and a silent device does not answer the probe whatever the text is.
TEST_F(SimDevice, ProbeReplyReplacesOnlyTheProbesAnswer) {
    device.setProbeReply("HARDPAPER");
    EXPECT_EQ(device.answerProbe(), Replies{"HARDPAPER"});
    EXPECT_EQ(device.answer("XXXX"), Replies{"SOFTCOMMAN"});
    EXPECT_THROW(device.setProbeReply("5 €"), std::invalid_argument);
    EXPECT_EQ(device.probeReply(), "HARDPAPER");
    device.setSilent(true);
    EXPECT_EQ(device.answerProbe(), Replies{});
}

}  // namespace
}  // namespace kv5sim
