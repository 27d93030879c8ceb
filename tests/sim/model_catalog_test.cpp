// Every model's replies, read back by character position the way a host reads them.
#include "model_catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cp866.h"
#include "device.h"
#include "fixed_clock.h"

namespace kv5sim {
namespace {

using ::testing::HasSubstr;
using Replies = std::vector<std::string>;

// The identity that makes a host's detection land on each model class.
struct Preset {
    int modelClass;
    int family;
    std::string serial;
    std::string softwareCode;
    std::string softwareDate;

    friend void PrintTo(const Preset& p, std::ostream* os) { *os << "class" << p.modelClass; }
};

const std::vector<Preset> kPresets{
    {0, 0, "0410000001", "ABCD", "20030601"}, {1, 0, "4410000001", "ABCD", "20030601"},
    {2, 1, "4500000001", "gXFd", "20030315"}, {3, 1, "5000000001", "QRBX", "20050601"},
    {4, 1, "5100000001", "QRBX", "20050601"}, {6, 1, "5400000001", "QRBX", "20050601"},
    {7, 1, "6000000001", "KSZW", "20041122"}, {8, 1, "6100000001", "JOWT", "20071104"},
    {9, 1, "6200000001", "DVHN", "20090520"},
};

bool allDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// A host reads YYYYMMDD with a year below 2000 as 20YY and replaces an impossible date
// with today's, so either would show a date the model never had.
bool hostDate(std::string_view text) {
    if (text.size() != 8 || !allDigits(text)) {
        return false;
    }
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const auto month = static_cast<unsigned>(std::stoi(std::string(text.substr(4, 2))));
    const auto day = static_cast<unsigned>(std::stoi(std::string(text.substr(6, 2))));
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    return year >= 2000 && date.ok();
}

class SimModelReplies : public ::testing::TestWithParam<Preset> {
protected:
    SimModelReplies()
        : device(ModelCatalog::find("class" + std::to_string(GetParam().modelClass)),
                 test::fixedTime) {}

    // The data reply as it goes on the line, where the positions count, after checking
    // that READY follows it.
    std::string dataReply(const std::string& command) {
        const Replies replies = device.answer(command);
        EXPECT_EQ(replies.size(), 2u) << command;
        if (replies.size() != 2) {
            return {};
        }
        EXPECT_EQ(replies[1], "READY") << command;
        // Hosts find replies by searching for these words anywhere in the text.
        for (const char* word : {"SOFT", "HARD", "SHUTDOWN", "READY"}) {
            EXPECT_THAT(replies[0], ::testing::Not(HasSubstr(word))) << command;
        }
        return codePage.encode(replies[0]).value_or("<not cp866>");
    }

    bool knows(const std::string& command) {
        const Replies replies = device.answer(command);
        EXPECT_TRUE(replies == Replies{"READY"} || replies == Replies{"SOFTCOMMAN"})
            << command << " got " << ::testing::PrintToString(replies);
        return replies == Replies{"READY"};
    }

    Cp866 codePage;
    Device device;
};

TEST_P(SimModelReplies, ConfigurationCarriesTheIdentityTheHostDetectsTheClassFrom) {
    const Preset& preset = GetParam();
    const std::string conf = dataReply("CONF");
    ASSERT_EQ(conf.size(), 164u);
    EXPECT_EQ(conf.substr(0, 4), "CONF");
    EXPECT_EQ(conf.substr(4, 10), preset.serial);
    EXPECT_TRUE(allDigits(conf.substr(14, 10))) << conf.substr(14, 10);
    EXPECT_FALSE(blank(conf.substr(24, 36))) << "owner";
    EXPECT_EQ(conf.substr(60, 8), "20240305");
    EXPECT_EQ(conf.substr(68, 6), "140709");
    // The newer place is used when it is not blank; the older one otherwise.
    const bool newer = !blank(conf.substr(152, 4));
    EXPECT_EQ(conf.substr(newer ? 152 : 110, 4), preset.softwareCode);
    EXPECT_EQ(conf.substr(newer ? 156 : 114, 8), preset.softwareDate);
    EXPECT_EQ(newer, preset.modelClass > 3) << "the older models keep the older layout";
    EXPECT_TRUE(blank(conf.substr(newer ? 110 : 152, 12))) << "the other place is blank";
    EXPECT_TRUE(hostDate(conf.substr(140, 8))) << "currency date " << conf.substr(140, 8);
    EXPECT_TRUE(allDigits(conf.substr(148, 1)));
    EXPECT_FALSE(blank(conf.substr(149, 3))) << "currency";
}

TEST_P(SimModelReplies, KeyIsABitAfterCONFAndItsDigitAfterCONf) {
    const std::string bits = dataReply("CONF");
    const std::string digits = dataReply("CONf");
    ASSERT_EQ(bits.size(), 164u);
    ASSERT_EQ(digits.size(), 164u);
    EXPECT_EQ(digits.substr(0, 4), "CONf");
    const char key = bits[74];
    EXPECT_THAT(key, ::testing::AnyOf('\x01', '\x02', '\x04', '\x08'));
    EXPECT_EQ(digits[74], '0' + key);
    EXPECT_EQ(digits.substr(4, 70), bits.substr(4, 70));
    EXPECT_EQ(digits.substr(75), bits.substr(75));
}

TEST_P(SimModelReplies, TaxRatesAreEightEntriesOfFourteenCharacters) {
    const std::string cnal = dataReply("CNAL");
    ASSERT_EQ(cnal.size(), 4u + 8 * 14);
    EXPECT_EQ(cnal.substr(0, 4), "CNAL");
    std::size_t programmed = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string entry = cnal.substr(4 + 14 * i, 14);
        if (entry[0] == '0') {
            continue;
        }
        ++programmed;
        EXPECT_TRUE(hostDate(entry.substr(0, 8))) << "rate " << i << ": " << entry;
        EXPECT_THAT(std::string(1, entry[9]), ::testing::AnyOf("0", "1", "2")) << entry;
        EXPECT_TRUE(allDigits(entry.substr(10, 4))) << entry;
    }
    EXPECT_EQ(cnal.substr(4 + 8, 6), " 02000") << "rate A: 20% included in the price";
    EXPECT_GE(programmed, 1u);
}

TEST_P(SimModelReplies, DocumentCountersSitWhereHostsReadThem) {
    const std::string glcn = dataReply("GLCN");
    ASSERT_EQ(glcn.size(), 4u + 37);
    EXPECT_EQ(glcn.substr(0, 4), "GLCN");
    const std::string data = glcn.substr(4);
    EXPECT_TRUE(allDigits(data.substr(0, 31))) << data;
    EXPECT_EQ(data[31], ' ') << data;
    EXPECT_THAT(std::string(1, data[32]), ::testing::AnyOf("0", "1")) << data;
    EXPECT_TRUE(allDigits(data.substr(33, 4))) << data;
}

TEST_P(SimModelReplies, OnlyClassesEightAndNineHaveDisplaySettings) {
    const bool hasDisplay = GetParam().modelClass >= 8;
    if (!hasDisplay) {
        EXPECT_EQ(device.answer("dset"), Replies{"SOFTCOMMAN"});
        return;
    }
    const std::string dset = dataReply("dset");
    ASSERT_GE(dset.size(), 7u) << "a host ignores display data shorter than three characters";
    EXPECT_EQ(dset.substr(0, 4), "dset");
    EXPECT_TRUE(allDigits(dset.substr(4, 2))) << dset;
}

// The commands a host sends to each model right after login, and the mode switch only
// the Korvel-7 has. The host sends its tax mode to every model.
TEST_P(SimModelReplies, KnowsTheCommandsOfItsClass) {
    const Preset& preset = GetParam();
    EXPECT_TRUE(knows("PPMD1"));
    EXPECT_EQ(knows("TABL"), preset.family == 1 && preset.modelClass >= 3);
    EXPECT_EQ(knows("SVSL15827"), preset.modelClass == 7);
}

// Which of the report, query, cash and peripheral commands each model has, by the guards a
// host applies before it sends them; the others it refuses as unknown, wherever its key.
TEST_P(SimModelReplies, HasTheReportAndPeripheralCommandsOfItsClass) {
    const Preset& p = GetParam();
    const bool latest = p.family == 1 && p.modelClass >= 8;
    const bool early = p.family == 0 || p.modelClass == 2;
    const bool later = p.family == 1 && p.modelClass >= 3;
    // Family 0, and the KV-620, whose display settings say its display shows text.
    const bool textDisplay = p.family == 0 || p.modelClass == 9;
    const std::vector<std::pair<std::string, bool>> commands{
        {"nrep", latest},      {"IREN", early},        {"IREP", early},
        {"FIRN", later},       {"FIRP", later},        {"CUTR11", p.family == 1},
        {"DISP", textDisplay}, {"DISp", !textDisplay}, {"DIsp", true},
        {"ZREP1", true},       {"NREP", true},         {"ARTZ", true},
        {"DIZV", true},        {"GETD", true},         {"CCAS", true},
        {"CFIS", true},        {"ARTD0001", true},     {"CAIOI0000000001", true},
        {"KASS", true},        {"FEED1", true},        {"DBEG1", true},
        {"PRTX", true},        {"COPY", true},         {"NULL", true},
        {"CTIM120000", true},  {"ARMO1", true},
    };
    for (const auto& [command, has] : commands) {
        EXPECT_EQ(device.answer(command) != Replies{"SOFTCOMMAN"}, has) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, SimModelReplies, ::testing::ValuesIn(kPresets));

TEST(SimModelCatalog, EveryModelIsOneOfThePresetsAndEachClassHasOne) {
    std::set<int> classes;
    for (const DeviceModel& model : ModelCatalog::all()) {
        EXPECT_TRUE(classes.insert(model.modelClass).second) << "two models of one class";
    }
    std::set<int> expected;
    for (const Preset& preset : kPresets) {
        expected.insert(preset.modelClass);
        EXPECT_EQ(ModelCatalog::find("class" + std::to_string(preset.modelClass)).family,
                  preset.family);
    }
    EXPECT_EQ(classes, expected);
}

TEST(SimModelCatalog, DefaultIsAModernModel) {
    EXPECT_EQ(ModelCatalog::find(ModelCatalog::kDefault).modelClass, 9);
}

// The host's own example of the counters reply, on the model whose counters match it.
TEST(SimModelCatalog, DocumentCountersMatchTheWorkedExample) {
    Device device(ModelCatalog::find("KV-041"), test::fixedTime);
    EXPECT_EQ(device.answer("GLCN"),
              (Replies{"GLCN0000000123000000004500000000070 10012", "READY"}));
}

TEST(SimModelCatalog, FindsByNameOrClassAndNamesTheModelsOtherwise) {
    EXPECT_EQ(ModelCatalog::find("KV-600").modelClass, 7);
    EXPECT_EQ(ModelCatalog::find("class7").name, "KV-600");
    for (const char* unknown : {"KV9", "class5", "class", ""}) {
        try {
            ModelCatalog::find(unknown);
            ADD_FAILURE() << "found " << unknown;
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr("unknown model '" + std::string(unknown) + "'"));
            EXPECT_THAT(e.what(), HasSubstr("KV-041"));
        }
    }
}

}  // namespace
}  // namespace kv5sim
