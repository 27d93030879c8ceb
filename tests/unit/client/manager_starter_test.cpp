#include "manager_starter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace kv5::client {
namespace {

using kv5::test::ScopedEnv;
using kv5::test::TempFolder;

class ManagerStarterTest : public ::testing::Test {
protected:
    void Register(const std::string& classes) {
        std::filesystem::create_directories(folder_.PathOf("data/Zelmar (JSC)/KV5Manager"));
        folder_.Write("data/Zelmar (JSC)/KV5Manager/classes.ini", classes);
    }

    void RegisterForEveryone(const std::string& classes) {
        std::filesystem::create_directories(folder_.PathOf("system/Zelmar (JSC)/KV5Manager"));
        folder_.Write("system/Zelmar (JSC)/KV5Manager/classes.ini", classes);
    }

    TempFolder folder_{"kv5-client-starter"};
    ScopedEnv data_{"XDG_DATA_HOME", folder_.PathOf("data")};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", folder_.PathOf("none") + ":" + folder_.PathOf("system")};
};

struct RegistrationCase {
    std::string classes;
    std::string server;
    std::string endpoint;
    bool problem;
};

const std::string kClassId = "CLSID={B4A9ADB2-ACC1-4477-BC4E-35854094EF99}\n";

TEST_F(ManagerStarterTest, TheRegistrationIsTheKorvel5ClassesServerAndAddress) {
    EXPECT_EQ(ManagerStarter::Registered().server, "");  // nothing registered
    EXPECT_NE(ManagerStarter::Registered().problem, "");
    const RegistrationCase cases[] = {
        {"[KV5Manager.Korvel5.1]\nServer=/opt/kv5/KV5ManagerPlus\n[KV5Manager.Korvel5]\n" +
             kClassId + "Server=/usr/bin/KV5ManagerPlus\nEndpoint=ws://127.0.0.1:17654/\n",
         "/usr/bin/KV5ManagerPlus", "ws://127.0.0.1:17654/", false},
        {"[KV5Manager.Korvel5]\n" + kClassId + "Server=/usr/bin/KV5ManagerPlus\n",
         "/usr/bin/KV5ManagerPlus", "", false},
        // found by a search path: not a program to start unasked
        {"[KV5Manager.Korvel5]\n" + kClassId + "Server=KV5ManagerPlus\n", "", "", true},
        {"[KV5Manager.Korvel5]\n" + kClassId + "Server=\n", "", "", true},
        // another program's registration, or a damaged one, is reported, never started
        {"[KV5Manager.Korvel5]\nServer=/usr/bin/KV5ManagerPlus\n", "", "", true},
        {"[KV5Manager.Korvel5]\nCLSID={00000000-0000-0000-0000-000000000000}\n"
         "Server=/tmp/other\n",
         "", "", true},
        {"[KV5Manager.Application]\n" + kClassId + "Server=/usr/bin/KV5ManagerPlus\n", "", "",
         true},
    };
    for (const RegistrationCase& c : cases) {
        Register(c.classes);
        const ManagerStarter::Registration r = ManagerStarter::Registered();
        EXPECT_EQ(r.server, c.server) << c.classes;
        EXPECT_EQ(r.endpoint, c.endpoint) << c.classes;
        EXPECT_EQ(!r.problem.empty(), c.problem) << c.classes;
    }
}

// The package registers the manager for everyone; a user's own registration comes first.
TEST_F(ManagerStarterTest, TheSystemsRegistrationServesUsersWithoutTheirOwn) {
    RegisterForEveryone("[KV5Manager.Korvel5]\n" + kClassId + "Server=/usr/bin/KV5ManagerPlus\n");
    EXPECT_EQ(ManagerStarter::Registered().server, "/usr/bin/KV5ManagerPlus");
    Register("[KV5Manager.Korvel5]\n" + kClassId + "Server=/opt/kv5/KV5ManagerPlus\n");
    EXPECT_EQ(ManagerStarter::Registered().server, "/opt/kv5/KV5ManagerPlus");
}

// With systemd holding the manager's address, a connection there is what starts it; the
// program is started only when nobody listens.
TEST_F(ManagerStarterTest, AnAddressSomeoneListensOnIsKnockedAtInsteadOfStarting) {
    const std::string started = folder_.PathOf("started");
    const std::string server = folder_.Write("server.sh", "#!/bin/sh\ntouch " + started + "\n");
    ::chmod(server.c_str(), 0700);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string endpoint = "ws://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    EXPECT_TRUE(ManagerStarter::Activate({server, endpoint, {}}));
    const int knock = ::accept(listener, nullptr, nullptr);
    EXPECT_GE(knock, 0) << "nobody knocked";
    ::close(knock);
    ::close(listener);  // now nobody listens there

    EXPECT_TRUE(ManagerStarter::Activate({server, endpoint, {}}));
    EXPECT_TRUE(kv5::test::WaitUntil([&] { return std::filesystem::exists(started); }));
}

// The manager is started on its own: it gets the switch an activation passes, and nothing
// of this process that would keep a client's files open or its signals away from it.
TEST_F(ManagerStarterTest, TheServerStartsDetachedWithNothingOfTheClients) {
    const std::string report = folder_.PathOf("report");
    const std::string server =
        folder_.Write("server.sh",
                      "#!/bin/sh\n"
                      // The signal lines are read by the shell itself before it forks
                      // anything: a shell blocks signals for a moment around each fork.
                      "{ echo \"$@\";"
                      "  while read -r line; do case \"$line\" in Sig[BI]*) echo \"$line\";;"
                      "  esac; done < /proc/$$/status;"
                      "  ls /proc/$$/fd | tr '\\n' ' '; echo; } > " +
                          report + ".tmp && mv " + report + ".tmp " + report + "\n");
    ::chmod(server.c_str(), 0700);

    // Inheritable, as Asio's sockets are; numbered above the few a shell opens for a moment
    // for its own pipes and redirections, so that only a real leak shows.
    const int opened = ::open("/dev/null", O_RDONLY);
    const int leaked = ::fcntl(opened, F_DUPFD, 50);
    ::close(opened);
    sigset_t blocked;
    sigset_t before;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &previous);

    const bool started = ManagerStarter::Start(server);

    ::sigaction(SIGHUP, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(leaked);
    ASSERT_TRUE(started);
    ASSERT_TRUE(kv5::test::WaitUntil([&] { return std::filesystem::exists(report); }));
    // The shell itself holds its standard three and, for a moment, the script.
    const std::string text = folder_.Read("report");
    EXPECT_EQ(text.substr(0, text.find('\n')), "-Embedding");
    EXPECT_EQ(text.find(" " + std::to_string(leaked) + " "), std::string::npos) << text;
    EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
    EXPECT_NE(text.find("SigIgn:\t0000000000000000"), std::string::npos) << text;
}

}  // namespace
}  // namespace kv5::client
