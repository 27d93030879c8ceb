// KV5ManagerPlus as a program, started with its own configuration and runtime folder, with
// korvel-sim on its ports, and the tills that drive it over the transport: the fixture of
// the tests that run the whole manager.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "control_client.h"
#include "engine_stops.h"
#include "sim_process.h"
#include "sim_registers.h"
#include "temp_folder.h"
#include "ws_test_client.h"

namespace kv5::manager_test {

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

inline const QString kPassword = "0000000000";

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline QJsonArray Args(std::initializer_list<QJsonValue> values) {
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

    // The device COM3 leads to: the first simulator's line, unless a test plays its own.
    virtual std::string Com3Path() const { return sim3_.LinkPath(); }

    std::string RuntimeDir() const { return folder_.PathOf("run"); }
    std::string RuntimeFile(const std::string& name) const {
        return RuntimeDir() + "/KV5Manager/" + name;
    }
    std::string LogDir() const { return folder_.PathOf("state") + "/Zelmar JSC/KV5ManagerPlus"; }

    // Starts the manager with COM3 on the first simulator (COM4 on the second when there
    // is one), protocol logs on, on a free port; waits for its address and reads the token.
    void StartManager() {
        std::string config = "[CurrentConfig]\nSaveToLog=1\n[Ports]\nCOM3=" + Com3Path() + "\n";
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
    int EnginesEnded(int port) const { return test::EngineStops(PortLog(port)); }

    test::TempFolder folder_{"kv5-manager"};
    test::SimProcess sim3_;
    std::unique_ptr<test::SimProcess> sim4_;
    std::unique_ptr<test::ChildProcess> manager_;
    QUrl url_;
    QString token_;
};

}  // namespace kv5::manager_test
