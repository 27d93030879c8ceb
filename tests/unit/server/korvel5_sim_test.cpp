// The automation object against korvel-sim: logins, checks, the port's lock and clients that
// go away, with the main thread's event loop running as in the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation_call.h"
#include "control_client.h"
#include "headless_ui.h"
#include "kv5_core.h"
#include "member_table.h"
#include "object_factory.h"
#include "port_test_support.h"
#include "recording_log.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using test::Args;
using test::Call;
using test::InitArgs;
using test::PendingCall;

constexpr std::uint32_t kOk = hresult::kOk;
constexpr std::uint32_t kFail = hresult::kFail;

std::int32_t Number(const InvokeResult& r) {
    return r.value ? std::get<std::int32_t>(*r.value) : -100000;
}
std::string Text(const InvokeResult& r) {
    return r.value ? std::get<std::string>(*r.value) : "<none>";
}

// Ports 3 and 4 lead to two simulated registers; every engine writes to one log, which
// tells what went out on the lines.
class Korvel5SimTest : public ::testing::Test {
protected:
    Korvel5SimTest()
        : factory([this](int port) {
              EngineSettings s = test::QuietSettings();
              s.ports[3] = sim3.LinkPath();
              s.ports[4] = sim4.LinkPath();
              s.timings.reply = 2000;
              return std::make_unique<CKV5Core>(s, port, &ui, &log);
          }) {}
    void SetUp() override {
        ASSERT_TRUE(sim3.WaitReady());
        ASSERT_TRUE(sim4.WaitReady());
    }

    std::unique_ptr<AutomationObject> Attached(int port, const std::string& caller,
                                               const std::string& cashier = "Іванова") {
        std::unique_ptr<AutomationObject> object = factory.Create("KV5Manager.Korvel5");
        EXPECT_EQ(Call(*object, "Init", InitArgs(port, caller, cashier)).hr, kOk) << caller;
        return object;
    }
    // The commands sent since the mark whose text starts with the mnemonic.
    std::vector<std::string> Sent(std::size_t mark, const std::string& mnemonic = {}) const {
        std::vector<std::string> sent = log.SentSince(mark);
        std::erase_if(sent, [&](const std::string& s) { return !s.starts_with(mnemonic); });
        return sent;
    }
    // What a call puts on the lines.
    std::vector<std::string> SentBy(AutomationObject& object, std::string_view member, Args in) {
        const std::size_t mark = log.Mark();
        EXPECT_EQ(Call(object, member, std::move(in)).hr, kOk) << member;
        return Sent(mark);
    }

    // The factory's objects hand results over through the event loop: the application
    // comes first.
    QCoreApplication& app = test::ObjectTestApp();
    test::SimProcess sim3;
    test::SimProcess sim4;
    test::RecordingLog log;
    // The boxes shown, as the person at the screen would have acknowledged them.
    std::atomic<int> boxes{0};
    HeadlessUi ui{[this](std::string_view line) {
        if (line.starts_with("message acknowledged")) {
            ++boxes;
        }
    }};
    ObjectFactory factory;
};

Args Bread(std::int32_t goodsDividual) {
    return {std::string("Хліб житній"), 1500, 1999, goodsDividual, 1, 0, 0};
}

TEST_F(Korvel5SimTest, AWholeCheckWithSixteenBitArgumentsCutAsTheEngineTakesThem) {
    const std::unique_ptr<AutomationObject> kasa = Attached(3, "Kasa");
    const InvokeResult port = Call(*kasa, "GetPortNumber");
    EXPECT_EQ(port.hr, kOk);
    EXPECT_EQ(Number(port), 3);

    EXPECT_EQ(Call(*kasa, "OpenCheck", {std::string("Відділ 1")}).hr, kOk);
    // GoodsDividual 65537 reaches the engine as 1: the same line, twice.
    const std::vector<std::string> wide = SentBy(*kasa, "FiscalLine", Bread(65537));
    const std::vector<std::string> narrow = SentBy(*kasa, "FiscalLine", Bread(1));
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide, narrow);
    const InvokeResult line = Call(*kasa, "FiscalLine", {std::string("Пакет"), 1, 200, 0, 1, 0, 0});
    EXPECT_EQ(line.hr, kOk);
    EXPECT_EQ(Number(line), 200);
    const InvokeResult sum = Call(*kasa, "GetCheckSum");
    const InvokeResult closed = Call(*kasa, "CloseCheck");
    EXPECT_EQ(closed.hr, kOk);
    EXPECT_EQ(Number(closed), Number(sum));
    EXPECT_GT(Number(closed), 200);

    // Nothing failed, so there is no error to read.
    EXPECT_EQ(Call(*kasa, "GetLastErrorMessage").hr, kFail);
    const InvokeResult result = Call(*kasa, "GetCheckResultXML");
    EXPECT_EQ(result.hr, kOk);
    EXPECT_TRUE(Text(result).starts_with("<?xml")) << Text(result);

    EXPECT_EQ(SentBy(*kasa, "Feed", {65541}), SentBy(*kasa, "Feed", {5}));
    kv5sim::test::ControlClient control(sim3.ControlPath());
    const auto registers = test::SimRegisters(control);
    EXPECT_EQ(registers.at("checks"), 1);
    EXPECT_EQ(registers.at("sales"), Number(closed));
}

TEST_F(Korvel5SimTest, AClosingTheDeviceRefusesIsSuccessWithANegativeTotal) {
    const std::unique_ptr<AutomationObject> kasa = Attached(3, "Kasa");
    Call(*kasa, "SetShowErrorMessages", {0});
    kv5sim::test::ControlClient control(sim3.ControlPath());
    ASSERT_EQ(control.ask("reply COMP = HARDPAPER").rfind("OK", 0), 0u);

    EXPECT_EQ(Call(*kasa, "OpenCheck", {std::string("1")}).hr, kOk);
    EXPECT_EQ(Call(*kasa, "FiscalLine", {std::string("Пакет"), 1, 200, 0, 1, 0, 0}).hr, kOk);
    const InvokeResult closed = Call(*kasa, "CloseCheck");
    EXPECT_EQ(closed.hr, kOk);
    EXPECT_LT(Number(closed), 0);
    const InvokeResult code = Call(*kasa, "GetLastErrorCode");
    EXPECT_EQ(code.hr, kOk);
    EXPECT_EQ(Text(code), "HARDPAPER");
    EXPECT_EQ(Call(*kasa, "GetLastErrorCode").hr, kFail) << "reading it cleared it";
}

TEST_F(Korvel5SimTest, TheSecondClientOfAPortSharesTheFirstOnesLogin) {
    const std::unique_ptr<AutomationObject> first = Attached(3, "Kasa A", "Іванова");
    const std::unique_ptr<AutomationObject> second = Attached(3, "Kasa B", "Петренко");
    EXPECT_EQ(Sent(0, "UPAS").size(), 1u);
    const std::vector<ConnectionRow> rows = test::Rows(factory.Ports());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].client, "Kasa A");
    EXPECT_EQ(rows[1].client, "Kasa B");

    // The first one leaving keeps the port for the other.
    EXPECT_EQ(Call(*first, "Done").hr, kOk);
    const InvokeResult serial = Call(*second, "GetPrinterSerialNumber");
    EXPECT_EQ(serial.hr, kOk);
    EXPECT_EQ(Text(serial).size(), 10u) << Text(serial);
    EXPECT_EQ(Number(Call(*second, "GetPortNumber")), 3);
    EXPECT_EQ(Call(*second, "Done").hr, kOk);
    EXPECT_TRUE(test::Rows(factory.Ports()).empty());
    EXPECT_EQ(Number(Call(*second, "GetPortNumber")), 0);

    // The port ended with its last client: the next Init logs in afresh.
    const std::unique_ptr<AutomationObject> again = Attached(3, "Kasa C");
    EXPECT_EQ(Sent(0, "UPAS").size(), 2u);
}

// A client that joins a logged-in port applies what it set before its Init once it is
// attached: the switches are the port's, so they hold for the first client's calls too.
TEST_F(Korvel5SimTest, SwitchesSetBeforeAJoiningInitReachThePort) {
    const std::unique_ptr<AutomationObject> first = Attached(3, "Kasa A");
    const std::unique_ptr<AutomationObject> second = factory.Create("KV5Manager.Korvel5");
    EXPECT_EQ(Call(*second, "SetShowErrorMessages", {0}).hr, kOk);
    kv5sim::test::ControlClient control(sim3.ControlPath());
    ASSERT_EQ(control.ask("next HARDPAPER").rfind("OK", 0), 0u);
    EXPECT_EQ(Call(*first, "Feed", {1}).hr, kFail);
    EXPECT_EQ(boxes.load(), 1) << "kept by the object, not yet the port's";

    ASSERT_EQ(Call(*second, "Init", InitArgs(3, "Kasa B")).hr, kOk);
    ASSERT_EQ(control.ask("next HARDPAPER").rfind("OK", 0), 0u);
    const InvokeResult refused = Call(*first, "Feed", {1});
    EXPECT_EQ(refused.hr, kFail);
    EXPECT_EQ(refused.reason ? refused.reason->code : "", "HARDPAPER");
    EXPECT_EQ(boxes.load(), 1);
}

TEST_F(Korvel5SimTest, AWaitingLockPrinterIsServedWhenTheHolderUnlocks) {
    const std::unique_ptr<AutomationObject> holder = Attached(3, "Kasa A");
    const std::unique_ptr<AutomationObject> waiter = Attached(3, "Kasa B");
    EXPECT_EQ(Call(*holder, "LockPrinter", {0}).hr, hresult::kSynchTimeout) << "0 never waits";
    EXPECT_EQ(Call(*holder, "LockPrinter", {100}).hr, kOk);
    EXPECT_EQ(test::Rows(factory.Ports()).front().port, "COM3 LOCKED");
    EXPECT_EQ(Call(*waiter, "LockPrinter", {300}).hr, hresult::kSynchTimeout);

    PendingCall wait(*waiter, "LockPrinter", {3000});
    EXPECT_FALSE(wait.Answered());
    // Served while the other client waits, and what ends its wait.
    EXPECT_EQ(Call(*holder, "UnlockPrinter").hr, kOk);
    const std::optional<InvokeResult> taken = wait.Wait();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->hr, kOk);
    EXPECT_EQ(test::Rows(factory.Ports()).front().port, "COM3 LOCKED");
    // Device calls never look at the lock.
    EXPECT_EQ(Call(*holder, "GetPrinterTime").hr, kOk);
}

TEST_F(Korvel5SimTest, AClientGoingAwayGivesUpItsLockWaitAndLeavesTheLockAsItIs) {
    const std::unique_ptr<AutomationObject> holder = Attached(3, "Kasa A");
    std::unique_ptr<AutomationObject> waiter = Attached(3, "Kasa B");
    EXPECT_EQ(Call(*holder, "LockPrinter", {100}).hr, kOk);
    PendingCall wait(*waiter, "LockPrinter", {3000});
    waiter.reset();
    const std::optional<InvokeResult> answer = wait.Wait();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->hr, kFail);
    EXPECT_EQ(wait.Answers(), 1);
    const std::vector<ConnectionRow> rows = test::Rows(factory.Ports());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].port, "COM3 LOCKED");
    EXPECT_EQ(rows[0].client, "Kasa A");
}

// The client disconnects while its call waits for the device: the call finishes on the
// strand, then the object detaches, and the port ends with it.
TEST_F(Korvel5SimTest, AClientGoingAwayDuringADeviceCallDetachesWhenTheCallEnds) {
    std::unique_ptr<AutomationObject> kasa = Attached(3, "Kasa");
    Call(*kasa, "SetShowErrorMessages", {0});
    kv5sim::test::ControlClient control(sim3.ControlPath());
    ASSERT_EQ(control.ask("next").rfind("OK", 0), 0u) << "the next command gets no answer";

    PendingCall slow(*kasa, "GetPrinterTime");
    kasa.reset();
    EXPECT_EQ(test::Rows(factory.Ports()).size(), 1u) << "detached before its call ended";
    const std::optional<InvokeResult> answer = slow.Wait();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->hr, kFail);
    EXPECT_TRUE(test::Rows(factory.Ports()).empty());

    const std::unique_ptr<AutomationObject> again = Attached(3, "Kasa");
    EXPECT_EQ(Sent(0, "UPAS").size(), 2u);
}

// One port's device falls silent; the other port's clients are served meanwhile.
TEST_F(Korvel5SimTest, ASilentDeviceHoldsUpOnlyItsOwnPort) {
    const std::unique_ptr<AutomationObject> silent = Attached(3, "Kasa A");
    const std::unique_ptr<AutomationObject> other = Attached(4, "Kasa B");
    Call(*silent, "SetShowErrorMessages", {0});
    kv5sim::test::ControlClient control(sim3.ControlPath());
    ASSERT_EQ(control.ask("silent on").rfind("OK", 0), 0u);

    PendingCall stuck(*silent, "GetPrinterTime");
    EXPECT_EQ(Call(*other, "GetPrinterTime").hr, kOk);
    EXPECT_EQ(Call(*other, "OpenCheck", {std::string("1")}).hr, kOk);
    EXPECT_EQ(Call(*other, "FiscalLine", {std::string("Пакет"), 1, 200, 0, 1, 0, 0}).hr, kOk);
    EXPECT_EQ(Number(Call(*other, "CloseCheck")), 200);
    EXPECT_FALSE(stuck.Answered()) << "the silent device answered before the others were done";
    const std::optional<InvokeResult> answer = stuck.Wait();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->hr, kFail);
}

// Clients of one port, and of two, with calls in flight at once: the results come back to
// the main thread while the strands go on.
TEST_F(Korvel5SimTest, CallsOfSeveralClientsRunAtOnce) {
    const std::unique_ptr<AutomationObject> a = Attached(3, "Kasa A");
    const std::unique_ptr<AutomationObject> b = Attached(3, "Kasa B");
    const std::unique_ptr<AutomationObject> c = Attached(4, "Kasa C");
    std::vector<std::unique_ptr<PendingCall>> calls;
    for (int round = 0; round < 5; ++round) {
        for (AutomationObject* object : {a.get(), b.get(), c.get()}) {
            calls.push_back(std::make_unique<PendingCall>(*object, "GetPrinterTime"));
            calls.push_back(std::make_unique<PendingCall>(*object, "GetCheckSum"));
        }
    }
    for (const auto& call : calls) {
        const std::optional<InvokeResult> r = call->Wait();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->hr, kOk);
    }
}

}  // namespace
}  // namespace kv5
