#include <gtest/gtest.h>

#include <map>
#include <string>

#include "code_page.h"
#include "documents_counters.h"
#include "engine_on_sim.h"
#include "kv5_core.h"
#include "sim_registers.h"

namespace kv5 {
namespace {

std::string W(std::string_view utf8) {
    return CodePage::Utf8ToWin1251(utf8);
}

// A whole working day against the simulated device: checks, cash in, the X report, the
// Z report that closes the day, and the next day's counters. On a keyed model the cashier
// turns the key; the Korvel-7 is switched by the engine itself with its mode passwords.
class BusinessDayTest : public test::EngineOnSimTest<const char*> {
protected:
    BusinessDayTest() : EngineOnSimTest(GetParam()) {}

    bool Keyed() const { return engine.ModelClass() != 7; }
    void TurnKey(const char* position) {
        if (Keyed()) {
            ASSERT_EQ(control->ask(std::string("key ") + position).substr(0, 2), "OK");
        }
    }
};

TEST_P(BusinessDayTest, ChecksCashReportsAndTheNextDay) {
    DocumentsCounters before;
    engine.GetDocumentsInfo(before);

    ASSERT_EQ(engine.OpenCheck("1"), 1);
    engine.FiscalLine(W("Молоко"), 3, 1050, 0, 1, 0, 0);
    engine.FiscalLine(W("Сир"), 1500, 1999, 1, 2, 0, 0);
    const long total = engine.CloseCheck();
    ASSERT_EQ(total, 3150 + 2999) << engine.GetLastErrorCode();
    ASSERT_EQ(engine.MoveCash(1, 15000), 1) << engine.GetLastErrorCode();

    std::map<std::string, long long> day = test::SimRegisters(*control);
    EXPECT_EQ(day["sales"], total);
    EXPECT_EQ(day["cash_in"], 15000);

    TurnKey("X");
    EXPECT_EQ(engine.XReportFromRegisters(), 1);
    EXPECT_EQ(engine.GetLastErrorCode(), "");
    EXPECT_EQ(test::SimRegisters(*control)["sales"], total) << "an X report changes nothing";

    TurnKey("Z");
    EXPECT_EQ(engine.ZReport(), 1);
    EXPECT_EQ(engine.GetLastErrorCode(), "");
    std::map<std::string, long long> next = test::SimRegisters(*control);
    EXPECT_EQ(next["sales"], 0) << "the Z report closed the day";
    EXPECT_EQ(next["cash_in"], 0);
    EXPECT_EQ(next["last_z_report"], day["last_z_report"] + 1);
    EXPECT_EQ(next["last_check"], day["last_check"]) << "check numbers go on";

    // The next day's first check continues the numbering the engine reads back.
    TurnKey("R");
    DocumentsCounters after;
    engine.GetDocumentsInfo(after);
    EXPECT_EQ(after.last_check_num, before.last_check_num + 1);
    EXPECT_GT(after.last_doc_num, before.last_doc_num);
    ASSERT_EQ(engine.OpenCheck("1"), 1) << engine.GetLastErrorCode();
    EXPECT_EQ(engine.FiscalLine(W("Хліб"), 1, 1000, 0, 1, 0, 0), 1000);
    EXPECT_EQ(engine.CloseCheck(), 1000);
    EXPECT_EQ(test::SimRegisters(*control)["sales"], 1000);
}

INSTANTIATE_TEST_SUITE_P(Models, BusinessDayTest, ::testing::Values("KV-620", "KV-600", "KV-041"),
                         [](const auto& param) { return test::ModelTestName(param.param); });

}  // namespace
}  // namespace kv5
