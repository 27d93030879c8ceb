#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "kv5_core.h"
#include "kv5_port_descriptor.h"
#include "kv5_port_manager.h"
#include "port_test_support.h"
#include "recording_log.h"
#include "sim_process.h"
#include "string_table.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using test::Gate;
using test::IndexOf;
using test::Rows;

const std::string& Unknown() {
    return StringTable::Text(107);
}

// --- with the simulated device

class PortSimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim_.WaitReady()); }

    // Engines for COM3 on the simulator's line, writing to the shared log; the pause after
    // closing the line is noted in the test's own folder and waited by the next open.
    CKV5PortManager::EngineFactory SimEngines(int portClosePause) {
        return [this, portClosePause](int port) {
            EngineSettings s = test::QuietSettings();
            s.ports[3] = sim_.LinkPath();
            s.timings.portClosePause = portClosePause;
            s.portCloseDirectory = notes_.PathOf("ports");
            return std::make_unique<CKV5Core>(s, port, nullptr, &log_);
        };
    }
    static std::int16_t Login(CKV5PortDescriptor& port) {
        return port.Submit([](CKV5Core& c) { return c.Init("COM3", "Ivanova", "0000000000"); })
            .get();
    }

    test::SimProcess sim_;
    test::RecordingLog log_;
    test::TempFolder notes_{"kv5-port-notes"};
};

TEST_F(PortSimTest, TheConnectionListShowsTheDevicesSerialNumber) {
    CKV5PortManager manager(SimEngines(0));
    CKV5PortDescriptor& port = *manager.AttachClient(3, "Kasa").descriptor;
    EXPECT_EQ(Rows(manager).front().serialNumber, Unknown()) << "before the login";
    ASSERT_EQ(Login(port), 1);
    const std::string serial =
        port.Submit([](CKV5Core& c) { return c.PrinterInfo().SerialNumber; }).get();
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(Rows(manager), (std::vector<ConnectionRow>{{3, "COM3", serial, "Kasa"}}));
}

// What ending the manager would cost, as the tray menu's exit asks: the ports with their
// clients, and the one whose engine holds a check the end would cancel.
TEST_F(PortSimTest, PortsInUseTellTheirClientsAndAnOpenCheck) {
    CKV5PortManager manager(SimEngines(0));
    CKV5PortDescriptor& port = *manager.AttachClient(3, "Kasa").descriptor;
    manager.AttachClient(3, "Sklad");
    manager.AttachClient(5, "Buh");
    EXPECT_EQ(manager.PortsInUse(), (std::vector<PortUse>{{3, 2, false}, {5, 1, false}}));

    ASSERT_EQ(Login(port), 1);
    ASSERT_EQ(port.Submit([](CKV5Core& c) { return c.OpenCheck("1"); }).get(), 1);
    EXPECT_EQ(manager.PortsInUse(), (std::vector<PortUse>{{3, 2, true}, {5, 1, false}}));

    ASSERT_EQ(port.Submit([](CKV5Core& c) { return c.AbortCheck(); }).get(), 1);
    manager.DetachClient(5, "Buh");
    EXPECT_EQ(manager.PortsInUse(), (std::vector<PortUse>{{3, 2, false}}));
}

// The old engine is still busy, and the line needs its pause after it drops; a program that
// reconnects at once must still log in, on a new engine that waits for the old one and
// then for the rest of the pause.
TEST_F(PortSimTest, AClientThatReconnectsAtOnceStillLogsIn) {
    CKV5PortManager manager(SimEngines(300));
    Gate gate;
    CKV5PortDescriptor& old = *manager.AttachClient(3, "Kasa").descriptor;
    ASSERT_EQ(Login(old), 1);
    gate.Hold(old);
    ASSERT_TRUE(gate.Entered());
    ASSERT_TRUE(manager.DetachClient(3, "Kasa"));

    const auto again = manager.AttachClient(3, "Kasa");
    ASSERT_TRUE(again.created);
    std::future<std::int16_t> login = again.descriptor->Submit(
        [](CKV5Core& c) { return c.Init("COM3", "Ivanova", "0000000000"); });
    gate.Open();
    ASSERT_EQ(login.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(login.get(), 1);
    const std::vector<std::string> lines = log_.Lines();
    const std::size_t oldStop = IndexOf(lines, StringTable::Text(1001));
    EXPECT_LT(oldStop, lines.size());
    EXPECT_EQ(std::count_if(lines.begin(), lines.begin() + static_cast<long>(oldStop),
                            [](const std::string& l) { return l.rfind("Init(", 0) == 0; }),
              1)
        << "the second login started before the first engine had let go of the line";
}

}  // namespace
}  // namespace kv5
