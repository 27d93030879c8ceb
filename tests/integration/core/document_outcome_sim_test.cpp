#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "control_client.h"
#include "kv5_core.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "test_settings.h"
#include "wait_until.h"

namespace kv5 {
namespace {

// A device on korvel-sim (the KV-620, whose key the cashier turns), with the engine logged
// in. The reply wait of queries and closings is short, so that the counters query after a
// time-out ends soon when the device is silent.
struct Rig {
    Rig(std::vector<std::string> simArgs = {"--model", "KV-620"}, long baudRate = 115200)
        : sim(std::move(simArgs)) {
        EngineSettings settings = test::QuietSettings();
        settings.baudRate = baudRate;
        settings.timings.reply = 1000;
        engine = std::make_unique<CKV5Core>(settings, 1);
        engine->SetShowErrorMessages(false);
    }
    bool Start() {
        if (!sim.WaitReady()) {
            return false;
        }
        control = std::make_unique<kv5sim::test::ControlClient>(sim.ControlPath());
        return engine->Init(sim.LinkPath(), "Ivanova", "0000000000") == 1;
    }
    void Ask(const std::string& line) { ASSERT_EQ(control->ask(line).substr(0, 2), "OK") << line; }
    long long Documents() { return test::SimRegisters(*control)["last_document"]; }

    test::SimProcess sim;
    std::unique_ptr<kv5sim::test::ControlClient> control;
    std::unique_ptr<CKV5Core> engine;
};

// One operation that prints a document: the key it needs, what must be done first, the
// mnemonic of its document command (where the faults are aimed) and whether the call said
// it succeeded.
struct Operation {
    const char* name;
    char key;
    std::function<void(CKV5Core&)> prepare;
    std::string command;
    std::function<bool(CKV5Core&)> call;
};

// ctest shows the case by its name, not as the bytes of the struct.
void PrintTo(const Operation& operation, std::ostream* out) {
    *out << operation.name;
}

void Nothing(CKV5Core& /*engine*/) {}

void OpenACheck(CKV5Core& e) {
    ASSERT_EQ(e.OpenCheck("1"), 1);
    ASSERT_EQ(e.FiscalLine("Milk", 1, 1000, 0, 1, 0, 0), 1000);
}

const Operation kOperations[] = {
    {"CashIn", 'R', Nothing, "CAIO", [](CKV5Core& e) { return e.MoveCash(1, 10000) == 1; }},
    {"CashOut", 'R', [](CKV5Core& e) { ASSERT_EQ(e.MoveCash(1, 10000), 1); }, "CAIO",
     [](CKV5Core& e) { return e.MoveCash(0, 5000) == 1; }},
    {"NullCheck", 'R', Nothing, "NULL", [](CKV5Core& e) { return e.NullCheck() == 1; }},
    // The first closing reads the counters before its command; the next ones know the
    // check number from the closing's reply before them.
    {"ClosingACheck", 'R', OpenACheck, "COMP", [](CKV5Core& e) { return e.CloseCheck() == 1000; }},
    {"ClosingTheNextCheck", 'R',
     [](CKV5Core& e) {
         OpenACheck(e);
         ASSERT_EQ(e.CloseCheck(), 1000);
         OpenACheck(e);
     },
     "COMP", [](CKV5Core& e) { return e.CloseCheck() == 1000; }},
    {"CheckCopy", 'R', [](CKV5Core& e) { ASSERT_EQ(e.NullCheck(), 1); }, "COPY",
     [](CKV5Core& e) { return e.CheckCopy() == 1; }},
    {"TextDocument", 'R', Nothing, "PRTX", [](CKV5Core& e) { return e.CloseTextDocument(1) == 1; }},
    {"XReport", 'X', Nothing, "ZREP", [](CKV5Core& e) { return e.XReportFromRegisters() == 1; }},
    {"ZReport", 'Z', Nothing, "NREP", [](CKV5Core& e) { return e.ZReport() == 1; }},
    {"ZeroZReport", 'Z', Nothing, "nrep", [](CKV5Core& e) { return e.PrintZeroZReport() == 1; }},
    {"PeriodicalReport", 'Z', Nothing, "FIRN",
     [](CKV5Core& e) { return e.PeriodicalFiscalReport(1, 2) == 1; }},
    {"ArticleReport", 'X', Nothing, "ARTZ", [](CKV5Core& e) { return e.ArticleReport() == 1; }},
};

enum class Fault {
    None,
    ReadyLost,    // the document is made, its READY never arrives
    SilentAfter,  // nothing answers the command, nor anything after it
    NothingDone,  // the command is neither carried out nor answered; queries still are
};

struct FaultCase {
    const char* what;
    Fault fault;
    bool success;
    bool documentMade;
    const char* code;
};

const FaultCase kFaults[] = {
    {"answered", Fault::None, true, true, ""},
    {"READY lost", Fault::ReadyLost, true, true, "CONNTIMEOUT"},
    {"silent from the command on", Fault::SilentAfter, false, false, "CONNTIMEOUT"},
    {"command not carried out", Fault::NothingDone, false, false, "CONNTIMEOUT"},
};

// Runs the operation with the fault set on its document command; the device's own count of
// documents says whether one was made.
void RunWithFault(const Operation& op, const FaultCase& c) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_NO_FATAL_FAILURE(rig.Ask(std::string("key ") + op.key));
    ASSERT_NO_FATAL_FAILURE(op.prepare(*rig.engine));
    ASSERT_EQ(rig.engine->GetLastErrorCode(), "");
    const long long before = rig.Documents();
    switch (c.fault) {
        case Fault::None:
            break;
        case Fault::ReadyLost:
            ASSERT_NO_FATAL_FAILURE(rig.Ask("drop-ready " + op.command));
            break;
        case Fault::SilentAfter:
        case Fault::NothingDone:
            ASSERT_NO_FATAL_FAILURE(rig.Ask("reply " + op.command + " ="));
            break;
    }
    const std::size_t heard = rig.sim.HeardStartingWith(op.command).size();
    std::future<bool> result = std::async(std::launch::async, [&] { return op.call(*rig.engine); });
    if (c.fault == Fault::SilentAfter) {
        ASSERT_TRUE(
            test::WaitUntil([&] { return rig.sim.HeardStartingWith(op.command).size() > heard; }));
        ASSERT_NO_FATAL_FAILURE(rig.Ask("silent on"));
    }
    EXPECT_EQ(result.get(), c.success) << op.name << ", " << c.what;
    EXPECT_EQ(rig.engine->GetLastErrorCode(), c.code) << op.name << ", " << c.what;
    if (c.fault == Fault::SilentAfter) {
        ASSERT_NO_FATAL_FAILURE(rig.Ask("silent off"));
    }
    EXPECT_EQ(rig.Documents(), before + (c.documentMade ? 1 : 0)) << op.name << ", " << c.what;
    EXPECT_EQ(rig.sim.HeardStartingWith(op.command).size(), heard + 1)
        << op.name << ", " << c.what << ": the command went out once";
}

class DocumentOutcomeSimTest : public ::testing::TestWithParam<Operation> {};

TEST_P(DocumentOutcomeSimTest, SuccessOnlyWhenTheDocumentExists) {
    for (const FaultCase& c : kFaults) {
        ASSERT_NO_FATAL_FAILURE(RunWithFault(GetParam(), c));
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, DocumentOutcomeSimTest, ::testing::ValuesIn(kOperations),
                         [](const auto& param) { return std::string(param.param.name); });

// A device that does not even answer the counters query is not sent the document: it could
// print it without the engine ever learning of it.
TEST(DocumentOutcomeSim, ADeviceSilentBeforeTheCommandIsNotSentIt) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    const long long before = rig.Documents();
    ASSERT_NO_FATAL_FAILURE(rig.Ask("silent on"));
    EXPECT_EQ(rig.engine->MoveCash(1, 10000), 0);
    EXPECT_EQ(rig.engine->GetLastErrorCode(), "CONNTIMEOUT");
    ASSERT_NO_FATAL_FAILURE(rig.Ask("silent off"));
    EXPECT_TRUE(rig.sim.HeardStartingWith("CAIO").empty());
    EXPECT_EQ(rig.Documents(), before);
}

// On a slow line the READY that follows the counters comes well after them. Taken for the
// READY of the report sent right after the counters, it made the engine report done a
// report the device had not even received yet. Each report must exist on the device by
// the time the engine says it is done.
TEST(DocumentOutcomeSim, OnASlowLineAReportIsDoneOnlyOnceTheDeviceMadeIt) {
    Rig rig({"--model", "KV-620", "--pace"}, 9600);
    ASSERT_TRUE(rig.Start());
    ASSERT_NO_FATAL_FAILURE(rig.Ask("key X"));
    for (int i = 1; i <= 5; ++i) {
        const long long before = rig.Documents();
        ASSERT_EQ(rig.engine->XReportFromRegisters(), 1) << "report " << i;
        EXPECT_EQ(rig.Documents(), before + 1) << "report " << i << " was told done too soon";
    }
    ASSERT_NO_FATAL_FAILURE(rig.Ask("key R"));
    EXPECT_EQ(rig.engine->MoveCash(1, 10000), 1)
        << "no refusal of a late report is left to meet: " << rig.engine->GetLastErrorCode();
}

// Checks closed one after another read the counters once: each closing's reply carries the
// number the next one is judged by. A null check's number is not told, so it is read again.
TEST(DocumentOutcomeSim, ADayOfChecksReadsTheCountersOnce) {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    const std::size_t queries = rig.sim.HeardStartingWith("GLCN").size();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(OpenACheck(*rig.engine));
        ASSERT_EQ(rig.engine->CloseCheck(), 1000);
    }
    EXPECT_EQ(rig.sim.HeardStartingWith("GLCN").size(), queries + 1);
    ASSERT_EQ(rig.engine->NullCheck(), 1);
    ASSERT_NO_FATAL_FAILURE(OpenACheck(*rig.engine));
    ASSERT_EQ(rig.engine->CloseCheck(), 1000);
    EXPECT_EQ(rig.sim.HeardStartingWith("GLCN").size(), queries + 2);
}

}  // namespace
}  // namespace kv5
