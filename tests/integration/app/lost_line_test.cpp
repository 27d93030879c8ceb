// The register's line pulled and plugged back while tills use the manager: the simulator
// ended (its line hangs up and its link goes) and started again on the same link, through
// the real manager and transport.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control_client.h"
#include "manager_fixture.h"
#include "wait_until.h"

namespace kv5 {
namespace {

using namespace manager_test;

// The start of the box's text that tells the person the line is lost.
constexpr const char* kLossBox = "message acknowledged: Зв'язок з ЕККР втрачено";

QString LossCodeOf(const QJsonObject& answer) {
    return answer.value("reason").toObject().value("code").toString();
}

class LostLineAppTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(PlugIn());
        ASSERT_NO_FATAL_FAILURE(StartManager());
    }

    std::string Com3Path() const override { return deviceFolder_.Path() + "/tty"; }

    // A register on the link COM3 leads to; the registers it keeps across runs, as a real
    // one keeps them across an outage.
    void PlugIn() {
        device_.reset();
        device_ = std::make_unique<test::SimProcess>(
            deviceFolder_, std::vector<std::string>{"--state", deviceFolder_.PathOf("state")});
        ASSERT_TRUE(device_->WaitReady());
    }
    void Pull() {
        device_->Signal(SIGTERM);
        ASSERT_TRUE(device_->WaitExit().has_value());
    }
    void Control(const std::string& command) {
        kv5sim::test::ControlClient control(device_->ControlPath());
        ASSERT_EQ(control.ask(command).rfind("OK", 0), 0u) << command;
    }

    std::size_t LossBoxes() const {
        const std::string errors = ReadFile(folder_.PathOf("manager.err"));
        std::size_t count = 0;
        for (std::size_t at = errors.find(kLossBox); at != std::string::npos;
             at = errors.find(kLossBox, at + 1)) {
            ++count;
        }
        return count;
    }
    // Logins of the cashier on the wire (the register's log hides the password).
    std::size_t Logins() const {
        const std::vector<std::string> heard = device_->HeardStartingWith("UPAS");
        return static_cast<std::size_t>(
            std::count_if(heard.begin(), heard.end(), [](const std::string& login) {
                return login.size() == 4 + 10 + 7 && login.ends_with("Ivanova");
            }));
    }

    // Every answer while the line is gone: the loss and the system's words, at once.
    static void ExpectLost(const QJsonObject& answer, const char* what) {
        EXPECT_EQ(answer.value("hr"), kFail) << what;
        EXPECT_EQ(LossCodeOf(answer), "LINELOST") << what;
        const QString message = answer.value("reason").toObject().value("message").toString();
        EXPECT_TRUE(message.contains("Input/output error"))
            << what << ": " << message.toStdString();
    }

    test::TempFolder deviceFolder_{"kv5-unplugged"};
    std::unique_ptr<test::SimProcess> device_;
};

TEST_F(LostLineAppTest, BetweenChecksTheLossIsToldOnceAndTheNextCallAfterThePlugWorks) {
    Till till = NewTill();
    ASSERT_EQ(till.Init(3).value("hr"), kOk);
    ASSERT_EQ(Logins(), 1u);

    Pull();
    // Told without waiting for a call.
    ASSERT_TRUE(test::WaitUntil([this] { return LossBoxes() == 1; }))
        << ReadFile(folder_.PathOf("manager.err"));
    ExpectLost(till.Call("OpenCheck", Args({"1"})), "OpenCheck");
    ExpectLost(till.Call("XReport"), "XReport");
    EXPECT_EQ(LossBoxes(), 1u) << "once, not per call";

    ASSERT_NO_FATAL_FAILURE(PlugIn());
    // No Done and Init: the next call logs the same cashier in and runs.
    const QJsonObject opened = till.Call("OpenCheck", Args({"1"}), kDeviceBound);
    EXPECT_EQ(opened.value("hr"), kOk) << LossCodeOf(opened).toStdString();
    EXPECT_EQ(Logins(), 2u);
    ASSERT_EQ(
        till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0}), kDeviceBound).value("hr"),
        kOk);
    EXPECT_EQ(till.Call("CloseCheckEx", Args({2000, 0, 0, 0}), kDeviceBound).value("hr"), kOk);
    EXPECT_EQ(LossBoxes(), 1u);
}

TEST_F(LostLineAppTest, MidCheckTheWaitingCallEndsAndTheTillIsToldWhatBecameOfTheCheck) {
    Till till = NewTill();
    ASSERT_EQ(till.Init(3).value("hr"), kOk);
    ASSERT_EQ(till.Call("OpenCheck", Args({"1"}), kDeviceBound).value("hr"), kOk);
    ASSERT_EQ(
        till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0}), kDeviceBound).value("hr"),
        kOk);

    // The device takes the next line and never answers: the line goes while the till waits.
    Control("silent on");
    const std::size_t lines = device_->HeardStartingWith("FISC").size();
    till.Send("FiscalLine", Args({"Молоко", 1000, 3000, 1, 1, 0, 0}));
    ASSERT_TRUE(test::WaitUntil([&] { return device_->HeardStartingWith("FISC").size() > lines; }));
    Pull();
    const std::optional<QJsonObject> waited = till.client->Next(kDeviceBound);
    ASSERT_TRUE(waited.has_value());
    ExpectLost(waited->value("result").toObject(), "the line being waited for");
    EXPECT_EQ(LossBoxes(), 1u);

    const std::size_t queries = device_->HeardStartingWith("FINF").size();
    ASSERT_NO_FATAL_FAILURE(PlugIn());
    // The register kept the check it had open: the login cancels it, the till's next call is
    // refused with what became of it, and a new check goes through.
    const std::size_t cancels = device_->HeardStartingWith("CANC").size();
    const QJsonObject next =
        till.Call("FiscalLine", Args({"Молоко", 1000, 3000, 1, 1, 0, 0}), kDeviceBound);
    EXPECT_EQ(next.value("hr"), kFail);
    EXPECT_EQ(LossCodeOf(next), "CHECKLEFTOPEN");
    EXPECT_EQ(device_->HeardStartingWith("CANC").size(), cancels + 1);
    EXPECT_EQ(Logins(), 2u) << "the same cashier, once";
    EXPECT_EQ(device_->HeardStartingWith("FINF").size(), queries + 1)
        << "the device was asked for a check left open";
    ASSERT_EQ(till.Call("OpenCheck", Args({"1"}), kDeviceBound).value("hr"), kOk);
    ASSERT_EQ(
        till.Call("FiscalLine", Args({"Молоко", 1000, 3000, 1, 1, 0, 0}), kDeviceBound).value("hr"),
        kOk);
    EXPECT_EQ(till.Call("CloseCheckEx", Args({3000, 0, 0, 0}), kDeviceBound).value("hr"), kOk);
}

}  // namespace
}  // namespace kv5
