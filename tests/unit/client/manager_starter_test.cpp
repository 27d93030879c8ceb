#include "manager_starter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace kv5::client {
namespace {

using kv5::test::TempFolder;
using test::ScopedEnv;

class ManagerStarterTest : public ::testing::Test {
protected:
    void Register(const std::string& classes) {
        std::filesystem::create_directories(folder_.PathOf("data/Zelmar (JSC)/KV5Manager"));
        folder_.Write("data/Zelmar (JSC)/KV5Manager/classes.ini", classes);
    }

    TempFolder folder_{"kv5-client-starter"};
    ScopedEnv data_{"XDG_DATA_HOME", folder_.PathOf("data")};
};

TEST_F(ManagerStarterTest, TheRegisteredServerIsTheKorvel5ClassesAbsolutePath) {
    EXPECT_EQ(ManagerStarter::RegisteredServer(), "");  // nothing registered
    const std::pair<std::string, std::string> cases[] = {
        {"[KV5Manager.Korvel5.1]\nServer=/opt/kv5/KV5ManagerPlus\n"
         "[KV5Manager.Korvel5]\nCLSID={B4A9ADB2-ACC1-4477-BC4E-35854094EF99}\n"
         "Server=/usr/bin/KV5ManagerPlus\n",
         "/usr/bin/KV5ManagerPlus"},
        {"[KV5Manager.Korvel5]\nServer=KV5ManagerPlus\n", ""},  // not a path to trust
        {"[KV5Manager.Korvel5]\nServer=\n", ""},
        {"[KV5Manager.Application]\nServer=/usr/bin/KV5ManagerPlus\n", ""},
    };
    for (const auto& [classes, server] : cases) {
        Register(classes);
        EXPECT_EQ(ManagerStarter::RegisteredServer(), server) << classes;
    }
}

// The manager is started on its own: it gets the switch an activation passes, and nothing
// of this process that would keep a client's files open or its signals away from it.
TEST_F(ManagerStarterTest, TheServerStartsDetachedWithNothingOfTheClients) {
    const std::string report = folder_.PathOf("report");
    const std::string server =
        folder_.Write("server.sh",
                      "#!/bin/sh\n"
                      "{ echo \"$@\"; ls /proc/$$/fd | tr '\\n' ' '; echo;"
                      "  grep -E '^(SigBlk|SigIgn)' /proc/$$/status; } > " +
                          report + ".tmp && mv " + report + ".tmp " + report + "\n");
    ::chmod(server.c_str(), 0700);

    const int leaked = ::open("/dev/null", O_RDONLY);  // inheritable, as Asio's sockets are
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
