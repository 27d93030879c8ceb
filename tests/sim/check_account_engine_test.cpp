// The simulated register's account of a check against the engine's, over the real line:
// what the engine counts, the register must charge.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "code_page.h"
#include "control_client.h"
#include "kv5_core.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "test_settings.h"

namespace kv5 {
namespace {

std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// The KV-610 takes a line's two tax slots as two letters; its rate 4 is 5% on top.
TEST(SimCheckAccountAgainstEngine, ARateInBothTaxSlotsComesToTheEnginesTotal) {
    test::SimProcess sim({"--model", "KV-610"});
    ASSERT_TRUE(sim.WaitReady()) << sim.Errors();
    kv5sim::test::ControlClient control(sim.ControlPath());
    CKV5Core engine{test::QuietSettings(), 1};
    engine.SetShowErrorMessages(false);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", "0000000000"), 1);

    ASSERT_EQ(engine.OpenCheck(W("Відділ 1")), 1) << engine.GetLastErrorCode();
    // 5 × 55.35 with 5% on top twice: the register reports 2 × 13.83 for the line.
    EXPECT_EQ(engine.FiscalLine(W("Бензин А-95"), 5, 5535, 0, 4, 4, 0), 27675 + 2766);
    EXPECT_EQ(engine.FiscalLine(W("Пакет"), 1, 200, 0, 4, 0, 0), 200 + 10);
    EXPECT_EQ(engine.GetLastErrorCode(), "");
    EXPECT_EQ(engine.CheckTotal(), 27875 + 2766 + 10);
    // The closing charges the rate on its whole base, 5% of 555.50 half up, on both sides.
    const long total = engine.CloseCheck();
    EXPECT_EQ(total, 27875 + 2778) << engine.GetLastErrorCode();

    std::map<std::string, long long> r = test::SimRegisters(control);
    EXPECT_EQ(r["checks"], 1);
    EXPECT_EQ(r["sales"] + r["on_sale_taxes"], total);
    EXPECT_EQ(r["on_sale_tax_4"], 2778);
    EXPECT_EQ(r["cash"], total);
    const std::string result = engine.CheckResult();
    EXPECT_NE(result.find(";" + std::to_string(total) + ";"), std::string::npos) << result;
}

// The KV-620 works in the short form, one tax block per rate: the same rate in both slots
// goes out once, so the register charges it once and the engine counts it once.
TEST(SimCheckAccountAgainstEngine, ARateInBothSlotsOfTheShortFormIsChargedOnce) {
    test::SimProcess sim({"--model", "KV-620"});
    ASSERT_TRUE(sim.WaitReady()) << sim.Errors();
    kv5sim::test::ControlClient control(sim.ControlPath());
    CKV5Core engine{test::QuietSettings(), 1};
    engine.SetShowErrorMessages(false);
    ASSERT_EQ(engine.Init(sim.LinkPath(), "Ivanova", "0000000000"), 1);
    ASSERT_NE(engine.ArticleMode(), 2);

    ASSERT_EQ(engine.OpenCheck(W("Відділ 1")), 1) << engine.GetLastErrorCode();
    EXPECT_EQ(engine.FiscalLine(W("Бензин А-95"), 5, 5535, 0, 4, 4, 0), 27675 + 1383);
    EXPECT_EQ(engine.CheckTotal(), 27675 + 1383);
    const long total = engine.CloseCheck();
    EXPECT_EQ(total, 27675 + 1384) << engine.GetLastErrorCode();  // 1383.75 half up

    std::map<std::string, long long> r = test::SimRegisters(control);
    EXPECT_EQ(r["checks"], 1);
    EXPECT_EQ(r["sales"] + r["on_sale_taxes"], total);
    EXPECT_EQ(r["cash"], total);
}

}  // namespace
}  // namespace kv5
