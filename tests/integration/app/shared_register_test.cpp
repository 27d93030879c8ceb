// Two and three tills on one simulated register, through the real manager and transport,
// each misbehaving the way tills do in a shop: killed while they hold the lock or wait for
// it, leaving with a check open, unlocking without holding, ignoring the lock, waiting on
// the device for days. Whatever they do, the survivors keep the port, and what every till
// was told equals what the register holds.

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace kv5 {
namespace {

using namespace manager_test;
using namespace std::chrono_literals;

// Longer than a dead holder takes to be noticed and its lock handed on (a poll of 100 ms
// and the socket's end), far shorter than the waits the tills ask for.
constexpr auto kHandOver = 3s;
constexpr qint32 kLongWait = 8000;

class SharedRegisterTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        StartManager();
    }

    Till Attached(const QString& app) {
        Till till = NewTill();
        EXPECT_EQ(till.Init(3, app).value("hr"), kOk);
        return till;
    }

    QString Text(Till& till, const QString& member) {
        return till.Call(member).value("value").toString();
    }

    // The answer of a call sent earlier with Send.
    static QJsonObject AnswerTo(Till& till, int id, std::chrono::milliseconds bound) {
        const QJsonObject answer = till.client->Next(bound).value_or(QJsonObject());
        EXPECT_EQ(answer.value("id"), id);
        return answer.value("result").toObject();
    }

    // True when `waiter` has had no answer yet, told after a round trip of `other`: the
    // manager serves the two in the order their requests came, and the round trip runs the
    // event loop that would have brought the waiter's answer.
    static bool StillWaiting(Till& waiter, Till& other) {
        other.Call("GetPortNumber");
        return !waiter.client->HasMessage();
    }

    long long Sales() {
        kv5sim::test::ControlClient control(sim3_.ControlPath());
        return test::SimRegisters(control)["sales"];
    }

    std::size_t Heard(const std::string& prefix) const {
        return sim3_.HeardStartingWith(prefix).size();
    }

    static QJsonArray Line(const QString& name, qint32 price) {
        return Args({name, 1000, price, 1, 1, 0, 0});
    }
};

// B's LockPrinter times out while A holds the lock; B then unlocks "in finally" and goes on
// as if it held the lock. Nothing B does may reach A's check.
TEST_F(SharedRegisterTest, ATillThatUnlocksWithoutHoldingCannotTakeTheHoldersCheck) {
    Till a = Attached("Kasa A");
    Till b = Attached("Kasa B");
    ASSERT_EQ(a.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    ASSERT_EQ(a.Call("OpenCheck", Args({"1"})).value("hr"), kOk);
    ASSERT_EQ(a.Call("FiscalLine", Line("Хліб", 1000)).value("value"), 1000);

    EXPECT_EQ(b.Call("LockPrinter", Args({200})).value("hr"), kSynchTimeout);
    EXPECT_EQ(b.Call("UnlockPrinter").value("hr"), kOk) << "as older clients have always had";
    EXPECT_EQ(b.Call("LockPrinter", Args({200})).value("hr"), kSynchTimeout)
        << "the unlock changed nothing";
    const std::size_t cancels = Heard("CANC");
    for (const auto& [member, args] :
         std::vector<std::pair<QString, QJsonArray>>{{"OpenCheck", Args({"2"})},
                                                     {"FiscalLine", Line("Сіль", 7)},
                                                     {"AbortCheck", {}},
                                                     {"XReport", {}},
                                                     {"LowSendMessageToPrinter", Args({"CANC"})}}) {
        SCOPED_TRACE(member.toStdString());
        EXPECT_EQ(b.Call(member, args).value("hr"), kFail);
        EXPECT_EQ(Text(b, "GetLastErrorCode"), "LOCKED");
        EXPECT_TRUE(Text(b, "GetLastErrorMessage").endsWith("Kasa A"));
    }
    EXPECT_EQ(Heard("CANC"), cancels) << "nothing of B's reached the register";
    EXPECT_EQ(b.Call("GetCheckSum").value("value"), 1000) << "reads go on";
    EXPECT_EQ(b.Call("CloseCheck").value("hr"), kFail);
    EXPECT_EQ(a.Call("GetLastErrorCode").value("hr"), kFail) << "A's error texts are its own";

    ASSERT_EQ(a.Call("FiscalLine", Line("Молоко", 2000)).value("value"), 2000);
    const QJsonObject closed = a.Call("CloseCheck", {}, kDeviceBound);
    EXPECT_EQ(closed.value("value"), 3000);
    EXPECT_EQ(Sales(), 3000);
    EXPECT_EQ(a.Call("UnlockPrinter").value("hr"), kOk);
    EXPECT_EQ(b.Call("LockPrinter", Args({200})).value("hr"), kOk) << "now B may";
}

// A holder that dies: its waiters do not wait out their time-outs, its check is cancelled
// before anybody else's call, and nobody is shown its sums.
TEST_F(SharedRegisterTest, AHolderThatDiesHandsTheLockOnAndItsCheckIsCancelled) {
    Till a = Attached("Kasa A");
    Till b = Attached("Kasa B");
    Till c = Attached("Kasa C");
    ASSERT_EQ(a.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    ASSERT_EQ(a.Call("OpenCheck", Args({"1"})).value("hr"), kOk);
    ASSERT_EQ(a.Call("FiscalLine", Line("Хліб", 1000)).value("value"), 1000);
    const int bWaits = b.Send("LockPrinter", Args({kLongWait}));
    const int cWaits = c.Send("LockPrinter", Args({kLongWait}));
    ASSERT_TRUE(StillWaiting(b, a)) << "B waits while A holds the lock";

    a.client->Abort();  // the till's process is killed
    EXPECT_EQ(AnswerTo(b, bWaits, kHandOver).value("hr"), kOk) << "B was first in line";
    EXPECT_FALSE(c.client->HasMessage()) << "C waits for B now";
    EXPECT_EQ(b.Call("GetCheckSum").value("value"), 0) << "A's check is not handed to B";
    EXPECT_EQ(Heard("CANC"), 1u);

    ASSERT_EQ(b.Call("OpenCheck", Args({"2"})).value("hr"), kOk);
    ASSERT_EQ(b.Call("FiscalLine", Line("Сіль", 700)).value("value"), 700);
    EXPECT_EQ(b.Call("CloseCheck", {}, kDeviceBound).value("value"), 700);
    EXPECT_EQ(b.Call("UnlockPrinter").value("hr"), kOk);
    EXPECT_EQ(AnswerTo(c, cWaits, kHandOver).value("hr"), kOk);
    EXPECT_EQ(Sales(), 700) << "the register holds only what a survivor was told";
}

// The same when the holder leaves politely while another till stays attached.
TEST_F(SharedRegisterTest, AHolderThatCallsDoneOrIsReleasedGivesUpTheLockAndItsCheck) {
    for (const QString how : {"Done", "release"}) {
        SCOPED_TRACE(how.toStdString());
        Till a = Attached("Kasa A");
        Till b = Attached("Kasa B");
        ASSERT_EQ(a.Call("LockPrinter", Args({1000})).value("hr"), kOk);
        ASSERT_EQ(a.Call("OpenCheck", Args({"1"})).value("hr"), kOk);
        ASSERT_EQ(a.Call("FiscalLine", Line("Хліб", 1000)).value("value"), 1000);
        if (how == "Done") {
            EXPECT_EQ(a.Call("Done").value("hr"), kOk);
        } else {
            EXPECT_TRUE(a.client->Call("release", {{"object", a.object}}).contains("result"));
        }
        EXPECT_EQ(b.Call("LockPrinter", Args({100})).value("hr"), kOk);
        EXPECT_EQ(b.Call("GetCheckSum").value("value"), 0);
        EXPECT_EQ(b.Call("UnlockPrinter").value("hr"), kOk);
        EXPECT_EQ(b.Call("Done").value("hr"), kOk);
        ASSERT_TRUE(test::WaitUntil([&] { return EnginesEnded(3) == (how == "Done" ? 1 : 2); },
                                    kDeviceBound));
    }
    EXPECT_EQ(Heard("CANC"), 2u);
    EXPECT_EQ(Sales(), 0);
}

// A waiter that dies leaves the line at once: the lock it would have taken goes to the
// next till instead of to nobody.
TEST_F(SharedRegisterTest, AWaiterThatDiesNeverTakesTheLock) {
    Till a = Attached("Kasa A");
    Till b = Attached("Kasa B");
    ASSERT_EQ(a.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    b.Send("LockPrinter", Args({kLongWait}));
    ASSERT_TRUE(StillWaiting(b, a)) << "B waits while A holds the lock";
    b.client->Abort();
    // However the manager orders B's end against A's unlock, B's wait must not keep the lock.
    EXPECT_EQ(a.Call("GetPortNumber").value("value"), 3);
    EXPECT_EQ(a.Call("UnlockPrinter").value("hr"), kOk);

    Till c = Attached("Kasa C");
    EXPECT_EQ(c.Call("LockPrinter", Args({200})).value("hr"), kOk);
}

// A raw wait of 23 days holds the port for nobody once its till is gone, and the manager's
// end waits for nobody either, nor for a till waiting for the lock.
TEST_F(SharedRegisterTest, ARawWaitEndsWithItsTillAndNeverHoldsTheManagersEnd) {
    Till a = Attached("Kasa A");
    Till b = Attached("Kasa B");
    a.Send("LowGetNextPendingPrinterMessage", Args({2000000000}));
    const int blocked = b.Send("GetPrinterTime");
    Till observer = NewTill();  // A's own connection answers nothing before its raw wait ends
    ASSERT_TRUE(StillWaiting(b, observer)) << "B's call waits behind A's raw wait";
    a.client->Abort();
    EXPECT_EQ(AnswerTo(b, blocked, kHandOver).value("hr"), kOk);

    Till c = Attached("Kasa C");
    Till d = Attached("Kasa D");
    // GetPrinterTime takes its answer and leaves the device's READY after it queued, which a
    // raw wait hands over at once; C takes it first, so that its next wait is a real one.
    c.Call("LowGetNextPendingPrinterMessage", Args({0}));
    c.Send("LowGetNextPendingPrinterMessage", Args({-1}));
    ASSERT_TRUE(StillWaiting(c, b));
    ASSERT_EQ(b.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    d.Send("LockPrinter", Args({-1}));
    ASSERT_TRUE(StillWaiting(d, b));
    manager_->Signal(SIGTERM);
    EXPECT_EQ(manager_->WaitExit(kDeviceBound), 0) << "ended while C and D still waited";
}

// A second till's Init while the first one's login runs answers with that login's outcome.
TEST_F(SharedRegisterTest, ASecondInitWaitsForTheLoginAndReportsItsOutcome) {
    kv5sim::test::ControlClient control(sim3_.ControlPath());
    ASSERT_EQ(control.ask("silent on").rfind("OK", 0), 0u);
    Till a = NewTill();
    Till b = NewTill();
    // Whichever of the two the manager takes first logs in; the other waits for it.
    const int first = a.Send("Init", Args({3, "Ivanova", kPassword, 1, "Kasa A"}));
    const int second = b.Send("Init", Args({3, "Petrenko", kPassword, 1, "Kasa B"}));
    EXPECT_EQ(AnswerTo(a, first, kDeviceBound).value("hr"), kFail);
    EXPECT_EQ(AnswerTo(b, second, kDeviceBound).value("hr"), kFail)
        << "never S_OK for a port that did not connect";
    EXPECT_EQ(b.Call("GetPortNumber").value("value"), 0);
    EXPECT_EQ(b.Call("GetPrinterTime").value("hr"), kFail);

    ASSERT_EQ(control.ask("silent off").rfind("OK", 0), 0u);
    EXPECT_EQ(b.Init(3, "Kasa B").value("hr"), kOk) << "the next Init logs in afresh";
    EXPECT_EQ(b.Call("GetPrinterTime").value("hr"), kOk);
}

// What a till can ask for is bounded, and a raw send that could not go out says so.
TEST_F(SharedRegisterTest, RawSendsReportWhatCouldNotGoOut) {
    Till a = Attached("Kasa A");
    EXPECT_EQ(a.Call("LowSendMessageToPrinter", Args({QString(2000, 'X')})).value("hr"),
              kInvalidArg);
    EXPECT_EQ(a.Call("LowSendMessageToPrinter", Args({"GETD"})).value("hr"), kOk);

    sim3_.Signal(SIGKILL);  // the register is switched off: its line is gone
    ASSERT_TRUE(sim3_.WaitExit(kDeviceBound).has_value());
    EXPECT_EQ(a.Call("LowSendMessageToPrinter", Args({"GETD"})).value("hr"), kFail);
    EXPECT_EQ(Text(a, "GetLastErrorCode"), "LINELOST");
}

}  // namespace
}  // namespace kv5
