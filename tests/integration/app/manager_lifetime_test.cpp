// KV5ManagerPlus's start, registration and lifetime, seen from outside: each manager runs in
// an XDG home and runtime folder of its own, so tests never touch the user's files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QRegularExpression>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "automation_lifetime.h"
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
        return Process(KV5_MANAGER_PATH, std::move(switches));
    }
    // A manager started through `program`, which runs it with the arguments that follow.
    std::unique_ptr<test::ChildProcess> Process(const std::string& program,
                                                std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--config", config_});
        auto manager = std::make_unique<test::ChildProcess>(program, arguments);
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

// What systemd does for the user's socket unit, played by the test: it listens on the
// manager's address, and a systemctl first on the manager's PATH notes what it is asked and
// says the unit is active. When the manager asks for the service, the test starts the
// manager with -Automation as systemd would: the listening socket as descriptor 3, and
// LISTEN_FDS and LISTEN_PID naming it.
class SocketUnitStandIn {
public:
    SocketUnitStandIn() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
        fs::create_directories(folder_.PathOf("bin"));
        const std::string systemctl =
            folder_.Write("bin/systemctl", "#!/bin/sh\necho \"$*\" >> '" + Calls() + "'\nexit 0\n");
        ::chmod(systemctl.c_str(), 0755);
    }
    ~SocketUnitStandIn() { ::close(fd_); }
    SocketUnitStandIn(const SocketUnitStandIn&) = delete;
    SocketUnitStandIn& operator=(const SocketUnitStandIn&) = delete;

    int Port() const { return port_; }
    // The PATH that finds the stand-in's systemctl first.
    std::string Path() const {
        const char* path = std::getenv("PATH");
        return folder_.PathOf("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    }
    // What systemctl was asked, a line a run.
    std::string Calls() const { return folder_.PathOf("calls"); }
    bool StartAsked() const {
        return ReadFile(Calls()).find("--user start kv5manager.service\n") != std::string::npos;
    }

    // The unit's service, started as systemd starts it.
    std::unique_ptr<test::ChildProcess> StartService(const UserHome& user) const {
        auto service = user.Process(SOCKET_ACTIVATE_PATH,
                                    {std::to_string(fd_), KV5_MANAGER_PATH, "-Automation"});
        service->UnsetEnv("DISPLAY").UnsetEnv("WAYLAND_DISPLAY");
        // Inherited by this one child only.
        ::fcntl(fd_, F_SETFD, 0);
        service->Start();
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        return service;
    }

private:
    test::TempFolder folder_{"kv5-socket-unit"};
    int fd_ = -1;
    int port_ = 0;
};

// With the socket unit enabled and no manager running, a start by hand (the desktop entry)
// cannot listen on the address the unit holds. It starts the unit's service and hands over
// to it; the person now has that manager, which stays after its last client as one started
// by hand would.
TEST(ManagerSocketUnitTest, AStartByHandGetsTheManagerOfTheSocketUnit) {
    const SocketUnitStandIn unit;
    const UserHome user(std::to_string(unit.Port()));
    std::unique_ptr<test::ChildProcess> byHand = user.Manager({});
    byHand->SetEnv("PATH", unit.Path()).UnsetEnv("DISPLAY").UnsetEnv("WAYLAND_DISPLAY");
    byHand->Start();
    test::WaitUntil([&] { return unit.StartAsked() || !byHand->Running(); }, kEndBound);
    if (!unit.StartAsked()) {
        byHand->WaitExit(1s);
        FAIL() << byHand->Out() << byHand->Err() << "systemctl ran with:\n"
               << ReadFile(unit.Calls());
    }

    UserHome::Running service{unit.StartService(user), {}, {}};
    ASSERT_TRUE(service.process->WaitForOutput("asked to show the main window", kEndBound))
        << service.process->Err();
    EXPECT_EQ(byHand->WaitExit(kEndBound), 0) << byHand->Err();
    EXPECT_NE(byHand->Out().find("kv5manager.socket holds the address"), std::string::npos)
        << byHand->Out() << byHand->Err();
    EXPECT_NE(byHand->Err().find("no display to show its window on"), std::string::npos)
        << "the person is told why no window shows: " << byHand->Err();
    EXPECT_EQ(ReadFile(unit.Calls()),
              "--user is-active --quiet kv5manager.socket\n--user start kv5manager.service\n")
        << "a start without a display passes none on";

    service.url = QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(unit.Port()));
    service.token = QString::fromStdString(ReadFile(user.RuntimeFile("token"))).trimmed();
    UseAndRelease(service);
    EXPECT_FALSE(service.process->WaitExit(AutomationLifetime::kGrace + 3s).has_value())
        << "the person's manager ended with its last client";
    EXPECT_TRUE(Answers(service));
}

}  // namespace
}  // namespace kv5
