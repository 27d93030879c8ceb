// kv5ctl --host never shows this user's token, nor a password after it, to another local
// account's program: one on [::1] beside the manager's port, or one on the port of a manager
// that has ended. The other account is a child that became nobody (root only).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "foreign_listener.h"
#include "kv5ctl_child.h"
#include "manager_files.h"
#include "temp_folder.h"

namespace kv5::ctl::test {
namespace {

using namespace std::chrono_literals;
using kv5::test::ChildProcess;
using kv5::test::ForeignListener;
using kv5::test::ManagerFiles;

constexpr const char* kToken = "the-live-local-token";

class Kv5ctlTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another account is simulated by changing uid, which needs root";
        }
    }

    // kv5ctl's run of one line against `host`; nothing registered that it could start.
    ChildProcess::Result Run(const std::string& host) {
        auto child = Kv5ctl(dir_, {"--host", host, "--port", "3"});
        child->SetEnv("XDG_DATA_HOME", dir_.PathOf("data"))
            .SetEnv("XDG_DATA_DIRS", dir_.PathOf("data"))
            .SetEnv("KV5_PASSWORD", "cashier-password");
        return child->Run("PrinterInfo\n", 30s);
    }

    static void ExpectNothingArrived(ForeignListener& attacker) {
        const std::string received = attacker.AllReceived();
        EXPECT_EQ(received.find("Authorization"), std::string::npos) << received;
        EXPECT_EQ(received.find(kToken), std::string::npos) << received;
        EXPECT_EQ(received.find("cashier-password"), std::string::npos) << received;
        EXPECT_EQ(received, "");
    }

    kv5::test::TempFolder dir_{"kv5ctl-trust"};
    const std::string settings_ = dir_.Write("kv5.conf", "");
    const std::string runtime_ = dir_.PathOf("KV5Manager");
};

TEST_F(Kv5ctlTrustTest, AnotherLoopbackAddressOnTheManagersPortGetsNothing) {
    // The manager's stand-in: a listener of this user on 127.0.0.1.
    const int ours = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(ours, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(ours, 4), 0);
    ::getsockname(ours, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    ForeignListener attacker("::1", ntohs(address.sin_port));
    ASSERT_TRUE(attacker.Ok()) << attacker.Error();
    const ManagerFiles files(runtime_, kToken, {"ws://127.0.0.1:" + port + "/"});

    const ChildProcess::Result r = Run("[::1]:" + port);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("no token"), std::string::npos) << r.err;
    ExpectNothingArrived(attacker);
    ::close(ours);
}

TEST_F(Kv5ctlTrustTest, TheFilesOfAManagerThatEndedLeadNowhere) {
    ForeignListener attacker("127.0.0.1", 0);
    ASSERT_TRUE(attacker.Ok()) << attacker.Error();
    ManagerFiles files(runtime_, kToken,
                       {"ws://127.0.0.1:" + std::to_string(attacker.Port()) + "/"});
    {
        const ChildProcess::Result r = Run("localhost");  // our lock, their listener
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("belongs to uid 65534"), std::string::npos) << r.err;
    }
    files.ReleaseLock();
    const ChildProcess::Result r = Run("localhost");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("stale"), std::string::npos) << r.err;
    ExpectNothingArrived(attacker);
}

}  // namespace
}  // namespace kv5::ctl::test
