// KV5ManagerPlus as a program: started with its own configuration and runtime folder, driven
// over the transport by WebSocket clients, with korvel-sim on its ports.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "control_client.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "temp_folder.h"
#include "ws_test_client.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using test::ErrorCode;
using test::WsTestClient;

// Status codes as clients see them.
constexpr qint64 kOk = 0;
constexpr qint64 kFail = 0x80004005;
constexpr qint64 kInvalidArg = 0x80070057;
constexpr qint64 kSynchTimeout = 0x8004E006;

// A login and the reads after it, or an engine's end with the line's pause.
constexpr auto kDeviceBound = 30s;

const QString kPassword = "0000000000";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QJsonArray Args(std::initializer_list<QJsonValue> values) {
    return QJsonArray(values);
}

// One client with one IKorvel5 object.
struct Till {
    std::unique_ptr<WsTestClient> client;
    qint64 object = -1;

    QJsonObject Call(const QString& member, const QJsonValue& args = QJsonArray(),
                     std::chrono::milliseconds bound = test::kPatience) {
        return client->Invoke(object, member, args, bound);
    }
    // Sends the call without waiting for its answer; the request's id.
    int Send(const QString& member, const QJsonValue& args = QJsonArray()) {
        return client->Request("invoke", WsTestClient::InvokeParams(object, member, args));
    }
    QJsonObject Init(int port, const QString& app = "Kasa") {
        return Call("Init", Args({port, "Ivanova", kPassword, 1, app}), kDeviceBound);
    }
};

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApp();
        ASSERT_EQ(::mkdir(RuntimeDir().c_str(), 0700), 0);
        ASSERT_TRUE(sim3_.WaitReady());
    }
    // Every test ends the way the manager is meant to end: on SIGTERM, with exit status 0
    // and nothing reported on the way (a sanitizer build reports races and leaks there).
    void TearDown() override {
        if (manager_ == nullptr) {
            return;
        }
        if (manager_->Running()) {
            manager_->Signal(SIGTERM);
            EXPECT_EQ(manager_->WaitExit(kDeviceBound), 0);
        }
        const std::string errors = ReadFile(folder_.PathOf("manager.err"));
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        if (HasFailure()) {
            std::cerr << "manager's errors:\n" << errors << "COM3 heard:\n";
            for (const std::string& line : sim3_.Heard()) {
                std::cerr << "  " << line << "\n";
            }
        }
    }

    std::string RuntimeDir() const { return folder_.PathOf("run"); }
    std::string RuntimeFile(const std::string& name) const {
        return RuntimeDir() + "/KV5Manager/" + name;
    }
    std::string LogDir() const { return folder_.PathOf("state") + "/Zelmar JSC/KV5ManagerPlus"; }

    // Starts the manager with COM3 on the first simulator (COM4 on the second when there
    // is one), protocol logs on, on a free port; waits for its address and reads the token.
    void StartManager() {
        std::string config =
            "[CurrentConfig]\nSaveToLog=1\n[Ports]\nCOM3=" + sim3_.LinkPath() + "\n";
        if (sim4_ != nullptr) {
            config += "COM4=" + sim4_->LinkPath() + "\n";
        }
        config += "[Automation]\nPort=0\n";
        const std::string path = folder_.Write("kv5.conf", config);
        manager_ = std::make_unique<test::ChildProcess>(KV5_MANAGER_PATH,
                                                        std::vector<std::string>{"--config", path});
        manager_->SetEnv("XDG_RUNTIME_DIR", RuntimeDir())
            .SetEnv("XDG_STATE_HOME", folder_.PathOf("state"))
            .SetEnv("XDG_CONFIG_HOME", folder_.PathOf("config"))
            .SetEnv("XDG_DATA_HOME", folder_.PathOf("data"))
            .ErrorsTo(folder_.PathOf("manager.err"));
        manager_->Start();
        ASSERT_TRUE(manager_->WaitForOutput("/\n", 10s)) << manager_->Out();
        const QRegularExpressionMatch match = QRegularExpression("listening on (ws://\\S+)")
                                                  .match(QString::fromStdString(manager_->Out()));
        ASSERT_TRUE(match.hasMatch()) << manager_->Out();
        url_ = QUrl(match.captured(1));
        token_ = QString::fromStdString(ReadFile(RuntimeFile("token"))).trimmed();
        ASSERT_EQ(token_.size(), 64);
    }

    std::unique_ptr<WsTestClient> Connect() {
        auto client = std::make_unique<WsTestClient>();
        EXPECT_TRUE(client->Open(url_, token_));
        return client;
    }
    Till NewTill() {
        Till till{Connect()};
        till.object = till.client->Create();
        EXPECT_GT(till.object, 0);
        return till;
    }

    // The protocol log of a port, all days.
    std::string PortLog(int port) const {
        std::string text;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(LogDir(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.find("_" + std::to_string(port) + "_") != std::string::npos) {
                text += ReadFile(entry.path().string());
            }
        }
        return text;
    }
    // How many engines of the port have ended (each writes its stop line last).
    int EnginesEnded(int port) const {
        const std::string log = PortLog(port);
        int count = 0;
        for (std::size_t at = log.find("Стоп програми"); at != std::string::npos;
             at = log.find("Стоп програми", at + 1)) {
            ++count;
        }
        return count;
    }

    test::TempFolder folder_{"kv5-manager"};
    test::SimProcess sim3_;
    std::unique_ptr<test::SimProcess> sim4_;
    std::unique_ptr<test::ChildProcess> manager_;
    QUrl url_;
    QString token_;
};

TEST_F(ManagerTest, PublishesItsTokenAndEndsCleanlyOnASignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartManager();
        struct stat st {};
        ASSERT_EQ(::stat(RuntimeFile("token").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(RuntimeFile("endpoint")), url_.toString().toStdString() + "\n");

        WsTestClient stranger;
        stranger.Open(url_, QString(64, u'0'));
        EXPECT_EQ(ErrorCode(stranger.Next().value_or(QJsonObject())), -32002);

        Till till = NewTill();
        ASSERT_EQ(till.Init(3).value("hr"), kOk);
        const int ended = EnginesEnded(3);

        manager_->Signal(signal);
        EXPECT_EQ(manager_->WaitExit(kDeviceBound), 0);
        EXPECT_TRUE(till.client->WaitClosed());
        EXPECT_EQ(till.client->CloseCode(), QWebSocketProtocol::CloseCodeGoingAway);
        EXPECT_EQ(EnginesEnded(3), ended + 1) << "the port's engine ended its connection";
        EXPECT_FALSE(std::filesystem::exists(RuntimeFile("token")));
        EXPECT_FALSE(std::filesystem::exists(RuntimeFile("endpoint")));
    }
}

TEST_F(ManagerTest, ASignalWithTwoClientsConnectedEndsBothPortsAndLosesNoLogLine) {
    sim4_ = std::make_unique<test::SimProcess>();
    ASSERT_TRUE(sim4_->WaitReady());
    StartManager();
    Till first = NewTill();
    Till second = NewTill();
    ASSERT_EQ(first.Init(3, "Kasa 1").value("hr"), kOk);
    ASSERT_EQ(second.Init(4, "Kasa 2").value("hr"), kOk);

    manager_->Signal(SIGTERM);
    EXPECT_EQ(manager_->WaitExit(kDeviceBound), 0);
    EXPECT_TRUE(first.client->WaitClosed());
    EXPECT_TRUE(second.client->WaitClosed());
    for (const int port : {3, 4}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(EnginesEnded(port), 1);
        // The stop line is the last one: nothing the engine wrote on its way out was lost.
        const std::string log = PortLog(port);
        const std::size_t stop = log.rfind("Стоп програми");
        ASSERT_NE(stop, std::string::npos);
        EXPECT_EQ(log.find('\n', stop), log.size() - 1) << log.substr(stop);
    }
}

TEST_F(ManagerTest, DescribeGivesTheWholeMemberTable) {
    StartManager();
    auto client = Connect();
    const QJsonObject itf =
        client->Call("describe", {{"progid", "KV5Manager.Korvel5.1"}}).value("result").toObject();
    EXPECT_EQ(itf.value("interface"), "IKorvel5");
    EXPECT_EQ(itf.value("members").toArray().size(), 89);
}

TEST_F(ManagerTest, TheObjectsStatesAndRefusalsReachTheClient) {
    StartManager();
    Till till = NewTill();
    struct Step {
        const char* member;
        QJsonArray args;
        qint64 hr;
        std::optional<int> value;
    };
    const Step steps[] = {
        {"GetPortNumber", {}, kOk, -1},
        {"Init", Args({-1, "Ivanova", kPassword, 1, "Kasa"}), kInvalidArg, std::nullopt},
        {"Init", Args({3, "Ivanova", kPassword, 1, ""}), kInvalidArg, std::nullopt},
        {"GetPortNumber", {}, kOk, -1},
        {"GetCheckSum", {}, kFail, 0},
        {"Feed", Args({1}), kFail, std::nullopt},
        {"GetPrinterConfig", {}, kFail, std::nullopt},
        {"Init", Args({3, "Ivanova", kPassword, 1, "Kasa"}), kOk, std::nullopt},
        {"GetPortNumber", {}, kOk, 3},
        {"GetLastErrorMessage", {}, kFail, std::nullopt},
        {"LockPrinter", Args({0}), kSynchTimeout, std::nullopt},
        {"Done", {}, kOk, std::nullopt},
        {"GetPortNumber", {}, kOk, 0},
        {"GetCheckSum", {}, kFail, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.member) + QJsonDocument(s.args).toJson().toStdString());
        const QJsonObject result = till.Call(s.member, s.args, kDeviceBound);
        EXPECT_EQ(result.value("hr").toInteger(-1), s.hr);
        if (s.value) {
            EXPECT_EQ(result.value("value"), *s.value);
        } else {
            EXPECT_FALSE(result.contains("value"));
        }
    }
    EXPECT_EQ(sim3_.HeardStartingWith("UPAS").size(), 1u);
}

TEST_F(ManagerTest, AWholeCheckThroughTheTransport) {
    StartManager();
    Till till = NewTill();
    ASSERT_EQ(till.Init(3).value("hr"), kOk);
    EXPECT_EQ(till.Call("OpenCheck", Args({"Відділ 1"})).value("hr"), kOk);
    // The 16-bit arguments reach the device cut: 65537 is 1, 65541 is 5.
    const QJsonObject cut = till.Call("FiscalLine", Args({"Молоко", 1500, 1000, 65537, 1, 0, 0}));
    const QJsonObject plain = till.Call("FiscalLine", Args({"Молоко", 1500, 1000, 1, 1, 0, 0}));
    EXPECT_EQ(cut, (QJsonObject{{"hr", kOk}, {"hrName", "S_OK"}, {"value", 1500}}));
    EXPECT_EQ(plain, cut);
    EXPECT_EQ(till.Call("GetCheckSum").value("value"), 3000);
    const QJsonObject closed = till.Call("CloseCheck");
    EXPECT_EQ(closed.value("hr"), kOk);
    EXPECT_EQ(closed.value("value"), 3000);
    const QJsonObject result = till.Call("GetCheckResult");
    EXPECT_EQ(result.value("hr"), kOk);
    EXPECT_FALSE(result.value("value").toString().isEmpty());
    EXPECT_EQ(till.Call("Feed", Args({65541})).value("hr"), kOk);
    EXPECT_EQ(till.Call("Feed", Args({5})).value("hr"), kOk);

    const std::vector<std::string> lines = sim3_.HeardStartingWith("FISC");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_NE(lines[0].find("Молоко"), std::string::npos) << "UTF-8 in, the device's code page out";
    const std::vector<std::string> feeds = sim3_.HeardStartingWith("FEED");
    ASSERT_EQ(feeds.size(), 2u);
    EXPECT_EQ(feeds[0], feeds[1]);
    EXPECT_EQ(feeds[1], "FEED5");

    kv5sim::test::ControlClient control(sim3_.ControlPath());
    EXPECT_EQ(test::SimRegisters(control)["sales"], 3000);

    // A check the device refuses to close: the total reports it, the status says S_OK.
    EXPECT_EQ(till.Call("OpenCheck", Args({"Відділ 1"})).value("hr"), kOk);
    EXPECT_EQ(till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0})).value("hr"), kOk);
    EXPECT_EQ(control.ask("next SOFTCHECK").rfind("OK", 0), 0u);
    const QJsonObject refused = till.Call("CloseCheck", {}, kDeviceBound);
    EXPECT_EQ(refused.value("hr"), kOk);
    EXPECT_LT(refused.value("value").toInteger(), 0);
    EXPECT_EQ(till.Call("AbortCheck").value("hr"), kOk);
}

TEST_F(ManagerTest, TwoClientsOfOnePortShareOneLoginAndTheLock) {
    StartManager();
    Till first = NewTill();
    Till second = NewTill();
    ASSERT_EQ(first.Init(3, "Kasa 1").value("hr"), kOk);
    ASSERT_EQ(second.Init(3, "Kasa 2").value("hr"), kOk);
    EXPECT_EQ(sim3_.HeardStartingWith("UPAS").size(), 1u) << "one login on the wire";

    ASSERT_EQ(first.Call("LockPrinter", Args({1000})).value("hr"), kOk);
    EXPECT_EQ(second.Call("LockPrinter", Args({0})).value("hr"), kSynchTimeout);
    // The holder's unlock is served while the second one waits for the lock.
    const int waiting = second.Send("LockPrinter", Args({3000}));
    EXPECT_EQ(first.Call("UnlockPrinter").value("hr"), kOk);
    const QJsonObject taken = second.client->Next(kDeviceBound).value_or(QJsonObject());
    EXPECT_EQ(taken.value("id"), waiting);
    EXPECT_EQ(taken.value("result").toObject().value("hr"), kOk);
}

TEST_F(ManagerTest, ASilentDeviceHoldsUpOnlyItsOwnPort) {
    sim4_ = std::make_unique<test::SimProcess>();
    ASSERT_TRUE(sim4_->WaitReady());
    StartManager();
    Till onThree = NewTill();
    Till onFour = NewTill();
    ASSERT_EQ(onThree.Init(3).value("hr"), kOk);
    ASSERT_EQ(onFour.Init(4).value("hr"), kOk);

    kv5sim::test::ControlClient control4(sim4_->ControlPath());
    ASSERT_EQ(control4.ask("silent on").rfind("OK", 0), 0u);
    const int stuck = onFour.Send("GetPrinterTime");
    ASSERT_TRUE(test::WaitUntil([&] { return !sim4_->HeardStartingWith("GETD").empty(); }));

    // Port 3 answers, device calls included, while port 4 waits for its silent device.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(onThree.Call("GetPortNumber").value("value"), 3);
        EXPECT_EQ(onThree.Call("GetPrinterTime").value("hr"), kOk);
    }
    EXPECT_FALSE(onFour.client->HasMessage()) << "port 4's call is still pending";

    const QJsonObject late = onFour.client->Next(kDeviceBound).value_or(QJsonObject());
    EXPECT_EQ(late.value("id"), stuck);
    EXPECT_EQ(late.value("result").toObject().value("hr"), kFail);
}

TEST_F(ManagerTest, ADisconnectMidCallReleasesTheObjectAndTheNextInitLogsInAfresh) {
    StartManager();
    {
        Till gone = NewTill();
        ASSERT_EQ(gone.Init(3).value("hr"), kOk);
        kv5sim::test::ControlClient control(sim3_.ControlPath());
        ASSERT_EQ(control.ask("silent on").rfind("OK", 0), 0u);
        gone.Send("GetPrinterTime");
        ASSERT_TRUE(test::WaitUntil([&] { return !sim3_.HeardStartingWith("GETD").empty(); }));
        gone.client->Abort();
        ASSERT_EQ(control.ask("silent off").rfind("OK", 0), 0u);
    }
    // The call runs to its end on the port's strand; then the object goes, and with it,
    // being the port's last client, the port and its engine.
    ASSERT_TRUE(test::WaitUntil([&] { return EnginesEnded(3) == 1; }, kDeviceBound));

    Till next = NewTill();
    EXPECT_EQ(next.Init(3).value("hr"), kOk);
    EXPECT_EQ(sim3_.HeardStartingWith("UPAS").size(), 2u) << "a login of its own";
    EXPECT_EQ(next.Call("GetPrinterTime").value("hr"), kOk);
}

}  // namespace
}  // namespace kv5
