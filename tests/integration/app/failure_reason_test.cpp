// The reason a failed call carries in its answer, through the real manager and transport on
// the simulated register: the device's refusals with the device's code, the manager's own
// with its code, and only what went wrong in that call.

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace kv5 {
namespace {

using namespace manager_test;

constexpr const char* kNoReason = "";

QString CodeOf(const QJsonObject& answer) {
    return answer.value("reason").toObject().value("code").toString(kNoReason);
}

class FailureReasonTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        StartManager();
    }

    void Control(const std::string& command) {
        kv5sim::test::ControlClient control(sim3_.ControlPath());
        ASSERT_EQ(control.ask(command).rfind("OK", 0), 0u) << command;
    }

    // The boxes the manager, with nobody at the screen, counted as acknowledged.
    std::size_t BoxesShown() const {
        const std::string errors = ReadFile(folder_.PathOf("manager.err"));
        std::size_t count = 0;
        for (std::size_t at = errors.find("message acknowledged"); at != std::string::npos;
             at = errors.find("message acknowledged", at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(FailureReasonTest, ADeviceRefusalCarriesTheDevicesCodeAndNothingLeftBefore) {
    Till till = NewTill();
    ASSERT_EQ(till.Init(3).value("hr"), kOk);
    EXPECT_FALSE(till.Call("Feed", Args({1})).contains("reason")) << "a success carries none";

    Control("next HARDPAPER");
    const QJsonObject paper = till.Call("Feed", Args({1}), kDeviceBound);
    EXPECT_EQ(paper.value("hr"), kFail);
    const QJsonObject reason = paper.value("reason").toObject();
    EXPECT_EQ(reason.value("code"), "HARDPAPER");
    EXPECT_EQ(reason.value("source"), "device");
    EXPECT_TRUE(reason.value("message").toString().contains("бумаг"))
        << reason.value("message").toString().toStdString();

    // A closing paid short leaves SHORTPAYMENT unread; the X report refused after it
    // carries its own refusal alone.
    ASSERT_EQ(till.Call("OpenCheck", Args({"1"})).value("hr"), kOk);
    ASSERT_EQ(till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0})).value("hr"), kOk);
    const QJsonObject shortPaid = till.Call("CloseCheckEx", Args({1, 0, 0, 0}), kDeviceBound);
    EXPECT_EQ(shortPaid.value("value").toInteger(), -1);
    EXPECT_EQ(CodeOf(shortPaid), "SHORTPAYMENT");
    EXPECT_EQ(shortPaid.value("reason").toObject().value("source"), "manager");
    ASSERT_EQ(till.Call("AbortCheck", {}, kDeviceBound).value("hr"), kOk);

    Control("reply ZREP = SOFTSLZREP");
    const QJsonObject report = till.Call("XReport", {}, kDeviceBound);
    Control("unreply ZREP");
    EXPECT_EQ(report.value("hr"), kFail);
    EXPECT_EQ(CodeOf(report), "SOFTSLZREP");
    EXPECT_EQ(report.value("reason").toObject().value("source"), "device");
    // The texts older clients read still gather everything since their last read.
    EXPECT_TRUE(till.Call("GetLastErrorCode").value("value").toString().contains("SOFTSLZREP"));
}

TEST_F(FailureReasonTest, TheManagersOwnRefusalsCarryTheirCodes) {
    Till till = NewTill();
    const QJsonObject early = till.Call("Feed", Args({1}));
    EXPECT_EQ(early.value("hr"), kFail);
    EXPECT_EQ(CodeOf(early), "NOTATTACHED");
    EXPECT_EQ(early.value("reason").toObject().value("source"), "manager");
    EXPECT_EQ(CodeOf(till.Call("Init", Args({-1, "Ivanova", kPassword, 1, "Kasa"}))),
              "INVALIDPORT");
    // A port the configuration does not map to a device cannot be opened.
    const QJsonObject unmapped =
        till.Call("Init", Args({7, "Ivanova", kPassword, 1, "Kasa"}), kDeviceBound);
    EXPECT_EQ(unmapped.value("hr"), kFail);
    EXPECT_EQ(CodeOf(unmapped), "PORTOPENERROR");

    ASSERT_EQ(till.Init(3, "Kasa 1").value("hr"), kOk);
    const QJsonObject noCheck = till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0}));
    EXPECT_EQ(noCheck.value("hr"), kFail);
    EXPECT_EQ(CodeOf(noCheck), "NOCHECKOPEN");
    EXPECT_FALSE(noCheck.value("reason").toObject().value("message").toString().isEmpty());

    Till other = NewTill();
    ASSERT_EQ(other.Init(3, "Kasa 2").value("hr"), kOk);
    ASSERT_EQ(till.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    const QJsonObject locked = other.Call("Feed", Args({1}));
    EXPECT_EQ(locked.value("hr"), kFail);
    EXPECT_EQ(CodeOf(locked), "LOCKED");
    EXPECT_TRUE(locked.value("reason").toObject().value("message").toString().endsWith("Kasa 1"));
    EXPECT_EQ(CodeOf(other.Call("LockPrinter", Args({0}))), "LOCKTIMEOUT");
}

// A till keeps error boxes off the screen for its own login: the setting made before Init
// holds during it, and a refused password is told in the answer instead.
TEST_F(FailureReasonTest, ShowErrorMessagesBeforeInitHoldsDuringTheLogin) {
    Till till = NewTill();
    EXPECT_EQ(till.Call("SetShowErrorMessages", Args({0})).value("hr"), kOk);
    EXPECT_EQ(till.Call("SetShowPrinterStatus", Args({0})).value("hr"), kOk);
    const QJsonObject refused =
        till.Call("Init", Args({3, "Ivanova", "1111111111", 1, "Kasa"}), kDeviceBound);
    EXPECT_EQ(refused.value("hr"), kFail);
    EXPECT_EQ(CodeOf(refused), "SOFTUPAS");
    EXPECT_EQ(BoxesShown(), 0u);

    // The setting is still the till's for its next Init, which logs in.
    ASSERT_EQ(till.Init(3).value("hr"), kOk);
    Control("next HARDPAPER");
    EXPECT_EQ(CodeOf(till.Call("Feed", Args({1}), kDeviceBound)), "HARDPAPER");
    EXPECT_EQ(BoxesShown(), 0u);
}

// Without the setting the same login shows its box: the test above sees what it claims.
TEST_F(FailureReasonTest, ARefusedLoginShowsABoxWhenErrorMessagesAreOn) {
    Till till = NewTill();
    const QJsonObject refused =
        till.Call("Init", Args({3, "Ivanova", "1111111111", 1, "Kasa"}), kDeviceBound);
    EXPECT_EQ(refused.value("hr"), kFail);
    EXPECT_EQ(CodeOf(refused), "SOFTUPAS");
    EXPECT_GT(BoxesShown(), 0u);
}

}  // namespace
}  // namespace kv5
