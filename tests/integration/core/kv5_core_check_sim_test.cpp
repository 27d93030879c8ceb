#include <gtest/gtest.h>

#include <map>
#include <string>

#include "code_page.h"
#include "engine_on_sim.h"
#include "kv5_core.h"
#include "sim_registers.h"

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

}  // namespace
}  // namespace kv5
