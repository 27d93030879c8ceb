// KV5ManagerPlus's start, registration and lifetime, seen from outside: each manager runs in
// an XDG home and runtime folder of its own, so tests never touch the user's files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QRegularExpression>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"
#include "ws_test_client.h"

namespace kv5 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WsTestClient;

// The grace after the last release plus a loaded machine's start and end.
constexpr auto kEndBound = 20s;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The regular files under `root`, relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) {
            files.insert(fs::relative(it->path(), root).string());
        }
    }
    return files;
}

// One user's world: XDG home, runtime folder, configuration.
class UserHome {
public:
    explicit UserHome(const std::string& port = "0") {
        ::mkdir(Runtime().c_str(), 0700);
        config_ = folder_.Write("kv5.conf", "[Automation]\nPort=" + port + "\n");
    }

    std::string Runtime() const { return folder_.PathOf("run"); }
    fs::path Home() const { return folder_.PathOf("home"); }
    std::string RuntimeFile(const std::string& name) const {
        return Runtime() + "/KV5Manager/" + name;
    }

    std::unique_ptr<test::ChildProcess> Manager(std::vector<std::string> switches) const {
        switches.insert(switches.end(), {"--config", config_});
        auto manager = std::make_unique<test::ChildProcess>(KV5_MANAGER_PATH, switches);
        manager->SetEnv("XDG_RUNTIME_DIR", Runtime())
            .SetEnv("XDG_DATA_HOME", (Home() / "data").string())
            .SetEnv("XDG_CONFIG_HOME", (Home() / "config").string())
            .SetEnv("XDG_STATE_HOME", (Home() / "state").string())
            .UnsetEnv("LISTEN_PID")
            .UnsetEnv("LISTEN_FDS");
        return manager;
    }

    // A manager that serves: started, its address and token read.
    struct Running {
        std::unique_ptr<test::ChildProcess> process;
        QUrl url;
        QString token;
    };
    Running Start(std::vector<std::string> switches = {}) const {
        Running running{Manager(std::move(switches)), {}, {}};
        running.process->Start();
        EXPECT_TRUE(running.process->WaitForOutput("/\n", 10s)) << running.process->Err();
        const QRegularExpressionMatch match =
            QRegularExpression("listening on (ws://\\S+)")
                .match(QString::fromStdString(running.process->Out()));
        running.url = QUrl(match.captured(1));
        running.token = QString::fromStdString(ReadFile(RuntimeFile("token"))).trimmed();
        return running;
    }

    // Runs a manager that is expected to exit by itself; its result.
    test::ChildProcess::Result Run(std::vector<std::string> switches) const {
        return Manager(std::move(switches))->Run("", 10s);
    }

private:
    test::TempFolder folder_{"kv5-lifetime"};
    std::string config_;
};

// Creates an object, calls it, releases it: the whole life of a client.
void UseAndRelease(const UserHome::Running& manager) {
    WsTestClient client;
    ASSERT_TRUE(client.Open(manager.url, manager.token));
    const qint64 object = client.Create();
    ASSERT_GT(object, 0);
    EXPECT_EQ(client.Invoke(object, "GetPortNumber", QJsonArray()).value("hr"), 0);
    EXPECT_EQ(test::ErrorCode(client.Call("release", {{"object", object}})), 0);
}

bool Answers(const UserHome::Running& manager) {
    WsTestClient client;
    return client.Open(manager.url, manager.token) &&
           client.Call("describe", {{"progid", "KV5Manager.Korvel5"}}).contains("result");
}

TEST(ManagerRegistrationTest, RegserverThenUnregserverLeaveExactlyTheirFiles) {
    struct Case {
        const char* port;
        bool socketUnits;  // only a fixed port can be listened on in advance
    };
    for (const Case& c : {Case{"17999", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.port);
        const UserHome user(c.port);
        const fs::path data = user.Home() / "data";
        const fs::path config = user.Home() / "config";
        // Somebody else's desktop entry, and a classes.ini that is not ours.
        fs::create_directories(data / "applications");
        std::ofstream(data / "applications" / "other.desktop") << "[Desktop Entry]\n";
        fs::create_directories(data / "Zelmar (JSC)" / "KV5Manager");
        std::ofstream(data / "Zelmar (JSC)" / "KV5Manager" / "classes.ini") << "\x01garbage";
        const std::set<std::string> before = FilesUnder(user.Home());

        const test::ChildProcess::Result reg = user.Run({"-Regserver"});
        ASSERT_TRUE(reg.finished);
        EXPECT_EQ(reg.exitCode, 0);
        EXPECT_EQ(reg.out.find("listening"), std::string::npos) << "registering does not serve";
        std::set<std::string> expected = before;
        if (c.socketUnits) {
            expected.insert({"config/systemd/user/kv5manager.socket",
                             "config/systemd/user/kv5manager.service"});
        }
        expected.insert("data/applications/kv5managerplus.desktop");
        EXPECT_EQ(FilesUnder(user.Home()), expected);

        const std::string classes = ReadFile(data / "Zelmar (JSC)" / "KV5Manager" / "classes.ini");
        const std::string server = fs::canonical(KV5_MANAGER_PATH).string();
        for (const std::string& line :
             {std::string("[KV5Manager.Korvel5.1]"), std::string("[KV5Manager.Korvel5]"),
              std::string("CurVer=KV5Manager.Korvel5.1"), std::string("[KV5Manager.Application]"),
              "Server=" + server}) {
            EXPECT_NE(classes.find(line + "\n"), std::string::npos) << line << " in\n" << classes;
        }
        EXPECT_EQ(classes.find("garbage"), std::string::npos);
        if (c.socketUnits) {
            EXPECT_NE(classes.find("Endpoint=ws://127.0.0.1:17999/\n"), std::string::npos);
            EXPECT_NE(ReadFile(config / "systemd/user/kv5manager.socket")
                          .find("ListenStream=127.0.0.1:17999\n"),
                      std::string::npos);
            EXPECT_NE(ReadFile(config / "systemd/user/kv5manager.service")
                          .find("ExecStart=\"" + server + "\" -Automation\n"),
                      std::string::npos);
        }

        const test::ChildProcess::Result unreg = user.Run({"/UNREGSERVER"});
        ASSERT_TRUE(unreg.finished);
        EXPECT_EQ(unreg.exitCode, 0);
        EXPECT_EQ(FilesUnder(user.Home()),
                  std::set<std::string>{"data/applications/other.desktop"});
        EXPECT_FALSE(fs::exists(data / "Zelmar (JSC)"));
        EXPECT_TRUE(fs::exists(data / "applications" / "other.desktop"));
    }
}

TEST(ManagerRegistrationTest, AStartByHandRefreshesTheRegistration) {
    const UserHome user;
    UserHome::Running manager = user.Start();
    EXPECT_TRUE(fs::exists(user.Home() / "data/Zelmar (JSC)/KV5Manager/classes.ini"));
    EXPECT_TRUE(fs::exists(user.Home() / "data/applications/kv5managerplus.desktop"));
}

TEST(ManagerRegistrationTest, AStartByAutomationWritesNothing) {
    const UserHome user;
    UserHome::Running manager = user.Start({"-Embedding"});
    EXPECT_TRUE(FilesUnder(user.Home() / "data").empty());
}

TEST(ManagerLifetimeTest, ByAutomationItEndsAfterItsLastObjectByHandItStays) {
    const UserHome automationUser;
    const UserHome handUser;
    UserHome::Running byAutomation = automationUser.Start({"/Automation"});
    UserHome::Running byHand = handUser.Start();

    UseAndRelease(byAutomation);
    UseAndRelease(byHand);
    EXPECT_EQ(byAutomation.process->WaitExit(kEndBound), 0) << byAutomation.process->Err();
    EXPECT_FALSE(fs::exists(automationUser.RuntimeFile("token")));
    // The other one, whose last object went at the same time, still serves.
    EXPECT_TRUE(Answers(byHand));
    EXPECT_TRUE(byHand.process->Running());
}

TEST(ManagerLifetimeTest, ByAutomationItStaysWhileAnObjectLives) {
    const UserHome user;
    UserHome::Running manager = user.Start({"-Embedding"});
    WsTestClient holder;
    ASSERT_TRUE(holder.Open(manager.url, manager.token));
    const qint64 held = holder.Create();
    ASSERT_GT(held, 0);
    // Another client comes and goes; the first one's object keeps the manager.
    UseAndRelease(manager);
    EXPECT_FALSE(manager.process->WaitExit(3s).has_value());
    EXPECT_EQ(holder.Invoke(held, "GetPortNumber", QJsonArray()).value("hr"), 0);
    // Its connection closing releases it, like a client that just goes away.
    holder.Close();
    EXPECT_EQ(manager.process->WaitExit(kEndBound), 0);
}

TEST(ManagerInstanceTest, ASecondStartHandsOverToTheFirst) {
    const UserHome user;
    UserHome::Running first = user.Start();

    const test::ChildProcess::Result byHand = user.Run({});
    ASSERT_TRUE(byHand.finished);
    EXPECT_EQ(byHand.exitCode, 0);
    EXPECT_NE(byHand.out.find("already running"), std::string::npos) << byHand.out << byHand.err;
    EXPECT_TRUE(first.process->WaitForOutput("asked to show the main window"));

    const test::ChildProcess::Result byAutomation = user.Run({"-Embedding"});
    ASSERT_TRUE(byAutomation.finished);
    EXPECT_EQ(byAutomation.exitCode, 0);
    EXPECT_EQ(byAutomation.out, "");
    EXPECT_TRUE(Answers(first));
}

TEST(ManagerInstanceTest, FilesLeftByACrashedManagerAreReplaced) {
    const UserHome user;
    fs::create_directories(user.RuntimeFile(""));
    ::chmod(user.RuntimeFile("").c_str(), 0700);
    for (const char* name : {"token", "endpoint", "show"}) {
        std::ofstream(user.RuntimeFile(name)) << "stale\n";
    }
    UserHome::Running manager = user.Start();
    EXPECT_EQ(manager.token.size(), 64);
    EXPECT_TRUE(Answers(manager));
    EXPECT_EQ(user.Run({}).exitCode, 0);
    EXPECT_TRUE(manager.process->WaitForOutput("asked to show the main window"));
}

}  // namespace
}  // namespace kv5
