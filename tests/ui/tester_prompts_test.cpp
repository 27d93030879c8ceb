// The tester's command line against the manager's transport and windows in this process:
// while the manager's person is asked on its behalf, the tester says what is asked, and
// gives up at its time-out with that reason.

#include <QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "client_device.h"
#include "connect_printer_dlg.h"
#include "console_runner.h"
#include "listen_endpoint.h"
#include "object_factory.h"
#include "port_windows.h"
#include "rpc_server.h"
#include "sim_process.h"
#include "test_settings.h"
#include "tester_command_line.h"
#include "ui_bridge.h"
#include "ui_test.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

// Given both to the server's policy and to the tester's options; the two must agree.
constexpr const char* kTesterToken = "0123456789abcdef0123456789abcdef";

// The server and the windows live on the test's thread, and the tester runs on a thread of its
// own. The test has to keep the event loop turning while the tester works, or its calls would go
// unanswered.
class TesterPromptsTest : public test::UiTest {
protected:
    void SetUp() override {
        test::UiTest::SetUp();
        ASSERT_TRUE(sim.WaitReady());
        objects = std::make_unique<ObjectFactory>(
            [this] {
                EngineSettings s = test::QuietSettings();
                s.ports[3] = sim.LinkPath();
                return s;
            },
            PortWindows::FactoryOn(bridge));
        server = std::make_unique<RpcServer>(
            [this](std::string_view progid) { return objects->Create(progid); },
            ConnectionPolicy(kTesterToken, {}));
        server->AnnouncePrompts(objects->Prompts());
        // No port is named here; StartTester asks the server which one it listens on.
        ListenEndpoint endpoint;
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
        QString error;
        ASSERT_TRUE(server->Listen(endpoint, error)) << error.toStdString();
    }
    void TearDown() override {
        // Still joinable when a test stopped early. The loop is pumped before the join, because
        // the tester may be waiting for an answer that only this thread can give.
        if (runner.joinable()) {
            PumpUntil([this] { return done.load(); }, 30s);
            runner.join();
        }
        // Goes first, so that a question still open, as after the first test, is answered with its
        // fallback before the server and the objects go.
        bridge.Close();
        server.reset();
        objects.reset();
        test::UiTest::TearDown();
    }

    // The tester logs in without a cashier's name, so the manager asks its person for one.
    void StartTester(int timeoutSeconds) {
        line.console = true;
        line.host = "127.0.0.1:" + std::to_string(server->Port());
        line.port = "3";
        line.scenarios = {"connect"};
        client::ConnectOptions options;
        options.token = kTesterToken;
        // The server in this process plays the manager, so the tester must not start one.
        options.startManager = false;
        options.callTimeout = std::chrono::seconds(timeoutSeconds);
        factory = std::make_unique<tester::ClientDeviceFactory>(options);
        tester::TesterSettings settings;
        settings.cashier.clear();
        // The settings are copied because they are local and StartTester returns while the tester
        // runs; the rest are members, reached through this.
        runner = std::thread([this, settings] {
            status = tester::RunConsole(line, settings, *factory, out, err);
            // Set last, so that whoever sees it true finds the status already written.
            done = true;
        });
    }
    static CConnectPrinterDlg* ShownDialog() { return test::ShownWindow<CConnectPrinterDlg>(); }
    // Only waits for the run to end; the thread is still to be joined by the test.
    bool Finished() {
        return PumpUntil([this] { return done.load(); }, 30s);
    }

    test::SimProcess sim;
    // Declared before the objects, whose windows go through it, so it is also destroyed after
    // them.
    UiBridge bridge;
    std::unique_ptr<ObjectFactory> objects;
    std::unique_ptr<RpcServer> server;
    tester::TesterCommandLine line;
    std::unique_ptr<tester::ClientDeviceFactory> factory;
    std::ostringstream out;
    std::ostringstream err;
    std::atomic<bool> done{false};
    int status = -1;
    std::thread runner;
};

TEST_F(TesterPromptsTest, NobodyAnswersTheManagerSoTheTesterGivesUpAndSaysWhy) {
    StartTester(1);
    ASSERT_TRUE(Finished());
    runner.join();
    EXPECT_EQ(status, tester::TesterCommandLine::kExitTimedOut) << out.str() << err.str();
    EXPECT_NE(out.str().find("the manager asks the person at its screen: connect dialog for COM3"),
              std::string::npos)
        << out.str();
    // The reason joins the time-out with the question still open: 1 s comes from StartTester(1),
    // COM3 from the port on the command line.
    EXPECT_NE(err.str().find("gave up on Init: no answer within 1 s: the manager asks the "
                             "person at its screen: connect dialog for COM3"),
              std::string::npos)
        << err.str();
    // The dialog waits on for its person; the tester has gone.
    EXPECT_NE(ShownDialog(), nullptr);
}

TEST_F(TesterPromptsTest, ThePersonAnswersInTimeAndTheTesterGoesOn) {
    // A long time-out, so that the dialog is answered well before the tester would give up.
    StartTester(30);
    CConnectPrinterDlg* dialog = ShownDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PumpUntil(
        [this] { return out.str().find("asks the person at its screen") != std::string::npos; }));
    // Cancelling is an answer as well: the tester hears that the person has answered, then its
    // Init fails. The run therefore ends as failed and not as timed out.
    dialog->reject();
    ASSERT_TRUE(Finished());
    runner.join();
    EXPECT_EQ(status, tester::TesterCommandLine::kExitFailed) << out.str() << err.str();
    EXPECT_NE(out.str().find("the person at the manager's screen has answered: connect dialog "
                             "for COM3"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Init on COM3 failed: "), std::string::npos) << out.str();
    // A failed Init is a result of the scenario and is told in the normal output; in the test
    // above, giving up went to the error output.
    EXPECT_TRUE(err.str().empty()) << err.str();
}

}  // namespace
}  // namespace kv5
