#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <iostream>
#include <string>

#include "fault_rig.h"
#include "fault_till.h"

namespace kv5::test {

// What every fault case starts from and ends with: the manager with COM1 (the port the
// fault is put on) and COM2 (a till logged in on it, which must not notice the fault), and
// at the end the manager still answering, every frame a device heard in the manager's
// protocol log, and the manager ending cleanly.
class FaultMatrix : public ::testing::Test {
protected:
    static constexpr int kFaulty = 1;
    static constexpr int kOther = 2;
    // The one check the cases print: two lines of 15.00.
    static constexpr long long kCheckSum = 3000;

    void SetUp() override {
        TestApp();
        ASSERT_TRUE(rig_.SimsReady());
        ASSERT_EQ(rig_.StartManager(), "");
        other_ = rig_.NewTill();
        ASSERT_EQ(other_.Init(kOther), kOk);
    }

    void TearDown() override {
        EXPECT_TRUE(rig_.ManagerAnswers()) << "the manager answers after the fault";
        for (const int port : {kFaulty, kOther}) {
            const auto missing = rig_.HeardButNotLogged(port);
            EXPECT_TRUE(missing.empty()) << "COM" << port << ": " << missing.size()
                                         << " frames heard but not in the protocol log, first "
                                         << (missing.empty() ? "" : missing.front());
        }
        EXPECT_EQ(rig_.StopManager(), 0);
        const std::string errors = rig_.ManagerErrors();
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        if (HasFailure()) {
            std::cerr << "manager's errors:\n" << errors << "COM1 log:\n" << rig_.PortLog(kFaulty);
        }
    }

    static QJsonArray Line() { return {"Milk", 1500, 1000, 1, 1, 0, 0}; }
    // A call the client was told failed: its status, or the negative total of a check.
    static bool Failed(const QJsonObject& result) {
        return result.value("hr").toInteger(-1) != kOk ||
               (result.value("value").isDouble() && result.value("value").toInteger() < 0);
    }

    // A whole check on the till; true when the client was told it was printed.
    static bool PrintCheck(FaultTill& till) {
        return till.Hr("OpenCheck", {"Dept 1"}) == kOk &&
               !Failed(till.Call("FiscalLine", Line())) &&
               !Failed(till.Call("FiscalLine", Line())) &&
               till.Call("CloseCheck").value("value").toInteger() == kCheckSum;
    }

    // A check on COM2 while COM1 is in its fault: printed, and on its device.
    void ExpectTheOtherPortPrints() {
        const auto before = rig_.Registers(kOther);
        EXPECT_TRUE(PrintCheck(other_)) << "COM2 is not held up by COM1's fault";
        const auto after = rig_.Registers(kOther);
        EXPECT_EQ(after.at("checks"), before.at("checks") + 1);
        EXPECT_EQ(after.at("sales"), before.at("sales") + kCheckSum);
    }

    // The device holds exactly the checks the client was told of.
    void ExpectChecksOnDevice(int port, long long checks, long long sales) {
        const auto registers = rig_.Registers(port);
        EXPECT_EQ(registers.at("checks"), checks);
        EXPECT_EQ(registers.at("sales"), sales);
        EXPECT_EQ(registers.at("check_open"), 0);
    }

    FaultRig rig_;
    FaultTill other_;
};

}  // namespace kv5::test
