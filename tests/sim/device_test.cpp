#include "device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_label.h"
#include "cp866.h"
#include "model_catalog.h"

namespace kv5sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Replies = std::vector<std::string>;

// 2024-03-05 14:07:09 on the simulator's clock, whatever the time zone.
std::time_t fixedTime() {
    std::tm parts{};
    parts.tm_year = 2024 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 5;
    parts.tm_hour = 14;
    parts.tm_min = 7;
    parts.tm_sec = 9;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

class SimDevice : public ::testing::Test {
protected:
    explicit SimDevice(const DeviceModel& model = ModelCatalog::find("KV5"))
        : device(model, fixedTime) {}

    // The configuration reply as it goes on the line, where the positions count.
    std::string configurationOnWire() {
        const Replies replies = device.answer("CONF");
        EXPECT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies.at(1), "READY");
        return codePage.encode(replies.at(0)).value_or("<not cp866>");
    }

    std::string wire(std::string_view text) { return codePage.encode(text).value(); }

    Cp866 codePage;
    Device device;
};

struct Field {
    std::size_t at;
    std::size_t size;
    std::string text;
};

TEST_F(SimDevice, ConfigurationFieldsSitWhereHostsReadThem) {
    const DeviceModel& model = device.model();
    std::string owner = wire(model.owner);
    owner.resize(36, ' ');
    const std::string reply = configurationOnWire();
    const std::vector<Field> fields{
        {0, 4, "CONF"},
        {4, 10, std::string(model.serialNumber)},
        {14, 10, std::string(model.fiscalNumber)},
        {24, 36, owner},
        {60, 8, "20240305"},
        {68, 6, "140709"},
        {74, 1, "1"},
        {75, 35, std::string(35, ' ')},
        {110, 4, std::string(model.softwareCode)},
        {114, 8, std::string(model.softwareDate)},
        {122, 18, std::string(18, ' ')},
        {140, 8, std::string(model.currencyDate)},
        {148, 1, "2"},
        {149, 3, "\x83\x90\x8D"},
        {152, 4, std::string(model.softwareCode)},
        {156, 8, std::string(model.softwareDate)},
    };
    ASSERT_EQ(reply.size(), 164u);
    for (const Field& field : fields) {
        EXPECT_EQ(reply.substr(field.at, field.size), field.text) << "at " << field.at;
    }
}

DeviceModel longOwner() {
    DeviceModel model = ModelCatalog::find("KV5");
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

INSTANTIATE_TEST_SUITE_P(Commands, SimDeviceBuiltins,
                         ::testing::Values(AnswerCase{"UPAS", {"READY"}},
                                           AnswerCase{"UPAS0000", {"READY"}},
                                           AnswerCase{"UPA", {"SOFTCOMMAN"}},
                                           AnswerCase{"CANC", {"SOFTCOMMAN"}},
                                           AnswerCase{"", {"SOFTCOMMAN"}}));

TEST_F(SimDevice, RulesOverrideBuiltinsOnlyWhereTheyMatchAsLongOrLonger) {
    device.setRule({.prefix = "C", .replies = {"any C"}});
    device.setRule({.prefix = "UPAS", .replies = {}});
    device.setRule({.prefix = "UPASS", .replies = {"longer"}});
    EXPECT_EQ(device.answer("CANC"), Replies{"any C"});
    EXPECT_EQ(device.answer("CONF").size(), 2u) << "a shorter rule took over CONF";
    EXPECT_EQ(device.answer("UPAS"), Replies{});
    EXPECT_EQ(device.answer("UPASS1"), Replies{"longer"});

    device.setRule({.prefix = "CONF", .replies = {"MINE"}});
    EXPECT_EQ(device.answer("CONF"), Replies{"MINE"});
    EXPECT_TRUE(device.eraseRule("CONF"));
    EXPECT_EQ(device.answer("CONF").size(), 2u);
}

TEST_F(SimDevice, SilentAnswersNothingNotEvenProbes) {
    EXPECT_EQ(device.answerProbe(), Replies{"READY"});
    device.setSilent(true);
    EXPECT_EQ(device.answerProbe(), Replies{});
    EXPECT_EQ(device.answer("CONF"), Replies{});
    EXPECT_EQ(device.answer("CANC"), Replies{});
    device.setSilent(false);
    EXPECT_EQ(device.answer("CANC"), Replies{"SOFTCOMMAN"});
}

TEST_F(SimDevice, RefusesRulesThatCannotGoOnTheLine) {
    EXPECT_THROW(device.setRule({.prefix = "X", .replies = {"OK", "5 €"}}), std::invalid_argument);
    EXPECT_THROW(device.setRule({.prefix = "X", .replies = {std::string(1096, 'A')}}),
                 std::invalid_argument);
    EXPECT_THROW(device.setRule({.prefix = "中", .replies = {"A"}}), std::invalid_argument);
    EXPECT_EQ(device.answer("X"), Replies{"SOFTCOMMAN"}) << "a refused rule was kept";
}

TEST(SimModelCatalog, UnknownModelErrorListsTheKnownOnes) {
    EXPECT_EQ(ModelCatalog::find("KV5").name, "KV5");
    try {
        ModelCatalog::find("KV9");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("unknown model 'KV9'"));
        EXPECT_THAT(e.what(), HasSubstr("KV5"));
    }
}

}  // namespace
}  // namespace kv5sim
