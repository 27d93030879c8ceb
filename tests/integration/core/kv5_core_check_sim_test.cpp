#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "code_page.h"
#include "engine_on_sim.h"
#include "kv5_core.h"
#include "sim_registers.h"
#include "test_settings.h"

namespace kv5 {
namespace {

std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

struct ModelCase {
    const char* model;
    bool addedTax;  // the model has rate 4, charged on top of the price
};

// A sale and a return check on every simulated model; the device's own registers must agree
// with what the engine reported.
class CheckSimTest : public test::EngineOnSimTest<ModelCase> {
protected:
    CheckSimTest() : EngineOnSimTest(GetParam().model) {}
};

TEST_P(CheckSimTest, ASaleCheckAndAReturnCheckAddUpOnTheDevice) {
    ASSERT_EQ(engine.OpenCheck(W("Відділ 1")), 1) << engine.GetLastErrorCode();
    EXPECT_EQ(engine.FiscalLine(W("Молоко 2,5% 1л"), 3, 1050, 0, 1, 0, 0), 3150);
    EXPECT_EQ(engine.FiscalLine(W("Сир твердий"), 1500, 1999, 1, 2, 0, 0), 2999);
    EXPECT_EQ(engine.FiscalLineEx(W("Хліб"), 2, 1000, 0, 1, 0, 0, 0, W("Знижка"), 150), 1850);
    EXPECT_EQ(
        engine.FiscalLine(W("Ковбаса докторська варена вищого ґатунку"), 1, 12000, 0, 1, 0, 0),
        12000);
    long expected = 3150 + 2999 + 1850 + 12000;
    if (GetParam().addedTax) {
        EXPECT_EQ(engine.FiscalLine(W("Пакет"), 1, 200, 0, 4, 0, 0), 200 + 10);
        expected += 200 + 10;
    }
    EXPECT_EQ(engine.GetLastErrorCode(), "");
    EXPECT_EQ(engine.CheckTotal(), expected);
    // Paid with more than due: the device gives the change.
    EXPECT_EQ(engine.CloseCheckEx(expected + 500, 0, 0, 0), expected) << engine.GetLastErrorCode();
    EXPECT_FALSE(engine.CheckOpen());

    std::map<std::string, long long> r = test::SimRegisters(*control);
    EXPECT_EQ(r["checks"], 1);
    EXPECT_EQ(r["check_open"], 0);
    EXPECT_EQ(r["sales"], expected - (GetParam().addedTax ? 10 : 0));
    EXPECT_EQ(r["on_sale_taxes"], GetParam().addedTax ? 10 : 0);
    const std::string result = engine.CheckResult();
    EXPECT_EQ(result.substr(0, result.find(';')), std::to_string(r["last_check"]));
    EXPECT_NE(result.find(";" + std::to_string(expected) + ";"), std::string::npos) << result;

    ASSERT_EQ(engine.OpenReturnCheck(W("Відділ 1")), 1);
    EXPECT_EQ(engine.FiscalLine(W("Молоко 2,5% 1л"), 1, 1050, 0, 1, 0, 0), 1050);
    EXPECT_EQ(engine.CloseCheck(), -1050);
    r = test::SimRegisters(*control);
    EXPECT_EQ(r["checks"], 2);
    EXPECT_EQ(r["returns"], 1050);
}

INSTANTIATE_TEST_SUITE_P(Models, CheckSimTest,
                         ::testing::Values(ModelCase{"KV-041", false}, ModelCase{"KV-441", false},
                                           ModelCase{"KV-450", false}, ModelCase{"KV-500", false},
                                           ModelCase{"KV-510", false}, ModelCase{"KV-540", false},
                                           ModelCase{"KV-600", false}, ModelCase{"KV-610", true},
                                           ModelCase{"KV-620", true}),
                         [](const auto& param) { return test::ModelTestName(param.param.model); });

// A KV-620 whose answer to a line goes missing. Each case waits one reply time out, so the
// wait is short.
class LineOutcomeSimTest : public ::testing::Test {
protected:
    static EngineSettings ShortWaits() {
        EngineSettings s = test::QuietSettings();
        s.timings.reply = 1000;
        return s;
    }

    void SetUp() override {
        ASSERT_TRUE(sim.WaitReady());
        control = std::make_unique<kv5sim::test::ControlClient>(sim.ControlPath());
        engine.SetShowErrorMessages(false);
        ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", "0000000000"), 1);
    }
    void Ask(const std::string& line) { ASSERT_EQ(control->ask(line).substr(0, 2), "OK") << line; }
    std::map<std::string, long long> Registers() { return test::SimRegisters(*control); }

    test::SimProcess sim{{"--model", "KV-620"}};
    std::unique_ptr<kv5sim::test::ControlClient> control;
    CKV5Core engine{ShortWaits(), 1};
};

// The device registered the line and its "FISC" reply came: the line counts, and the check
// closes with the device's sums.
TEST_F(LineOutcomeSimTest, ALineWhoseReadyIsLostCountsAndTheCheckCloses) {
    const auto before = Registers();
    ASSERT_EQ(engine.OpenCheck("1"), 1);
    ASSERT_EQ(engine.FiscalLine("Milk", 1, 1000, 0, 1, 0, 0), 1000);
    ASSERT_NO_FATAL_FAILURE(Ask("drop-ready FISC"));
    EXPECT_EQ(engine.FiscalLine("Bread", 2, 1500, 0, 1, 0, 0), 3000);
    EXPECT_EQ(engine.GetLastErrorCode(), "");
    EXPECT_EQ(engine.CheckTotal(), 4000);
    EXPECT_EQ(engine.CloseCheck(), 4000) << engine.GetLastErrorCode();
    const auto after = Registers();
    EXPECT_EQ(after.at("checks"), before.at("checks") + 1);
    EXPECT_EQ(after.at("sales"), before.at("sales") + 4000);
    EXPECT_EQ(after.at("check_open"), 0);
}

// Nothing of the line's answer came (the device did not carry it out): the check is cancelled
// and the till told so; a cancel that is not heard either leaves the check to the next
// opening, which finds it. Either way the till's next check is the device's only new one.
TEST_F(LineOutcomeSimTest, ALineWithoutAnswerCancelsTheCheck) {
    struct Case {
        const char* what;
        int ignored;    // commands from the line on that the device neither carries out nor answers
        bool leftOpen;  // the device still holds the check afterwards
        const char* nextOpening;  // the error the next opening reports
    };
    const Case cases[] = {
        {"the cancel answered", 1, false, ""},
        {"the cancel unanswered too", 2, true, "CHECKLEFTOPEN"},
    };
    for (const Case& c : cases) {
        const auto before = Registers();
        ASSERT_EQ(engine.OpenCheck("1"), 1) << c.what;
        ASSERT_EQ(engine.FiscalLine("Milk", 1, 1000, 0, 1, 0, 0), 1000) << c.what;
        const std::size_t cancels = sim.HeardStartingWith("CANC").size();
        for (int i = 0; i < c.ignored; ++i) {
            ASSERT_NO_FATAL_FAILURE(Ask("next"));
        }
        EXPECT_EQ(engine.FiscalLine("Bread", 2, 1500, 0, 1, 0, 0), -1) << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), "LINEUNKNOWN") << c.what;
        EXPECT_FALSE(engine.CheckOpen()) << c.what;
        EXPECT_EQ(sim.HeardStartingWith("CANC").size(), cancels + 1) << c.what;
        EXPECT_EQ(Registers().at("check_open"), c.leftOpen ? 1 : 0) << c.what;

        ASSERT_EQ(engine.OpenCheck("1"), 1) << c.what;
        EXPECT_EQ(engine.GetLastErrorCode(), c.nextOpening) << c.what;
        ASSERT_EQ(engine.FiscalLine("Bread", 2, 1500, 0, 1, 0, 0), 3000) << c.what;
        ASSERT_EQ(engine.CloseCheck(), 3000) << c.what;
        const auto after = Registers();
        EXPECT_EQ(after.at("checks"), before.at("checks") + 1) << c.what;
        EXPECT_EQ(after.at("sales"), before.at("sales") + 3000) << c.what;
    }
}

}  // namespace
}  // namespace kv5
