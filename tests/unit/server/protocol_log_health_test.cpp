#include "protocol_log_health.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kv5 {
namespace {

std::string Written(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, file) != nullptr) {
        text += buf;
    }
    return text;
}

// The manager's log gets one line for the failure and one for the recovery, and the ports'
// states keep what a metrics page shows, each port on its own.
TEST(ProtocolLogHealthTest, TellsTheManagersLogAndKeepsEachPortsState) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    ProtocolLogHealth health(log);
    const LogFailure full{LogFailure::Cause::WriteFailed, ENOSPC};
    health.OnLogFailed(3, full, "/l/KV5ManagerPlus_3_20261218.log");
    health.OnLogFailed(5, {LogFailure::Cause::FolderIsLink, 0}, "/l");
    health.OnLogRecovered(3, "/l/KV5ManagerPlus_3_20261218.log", 7);

    EXPECT_EQ(Written(log),
              "KV5ManagerPlus: warning: the protocol log of COM3 cannot be written: a write to "
              "/l/KV5ManagerPlus_3_20261218.log failed: No space left on device (ENOSPC); the "
              "port works on without it\n"
              "KV5ManagerPlus: warning: the protocol log of COM5 cannot be written: its folder /l "
              "is a symbolic link; the port works on without it\n"
              "KV5ManagerPlus: the protocol log of COM3 is written again (7 lines lost)\n");
    const auto ports = health.Ports();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports.at(3), (ProtocolLogHealth::PortState{false, 1, 7, full}));
    EXPECT_TRUE(ports.at(5).failing);
    EXPECT_EQ(ports.at(5).failures, 1u);
    std::fclose(log);
}

}  // namespace
}  // namespace kv5
