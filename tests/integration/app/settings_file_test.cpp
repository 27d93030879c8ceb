// KV5ManagerPlus refuses to start on a settings file it cannot use, rather than silently
// starting on the defaults (another automation port, no allowed origins): it says why and
// exits with the status of a failed start, without reading what is no small regular file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "child_process.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test starts a real manager process on one settings file and judges it by exit status,
// output and standard error. The runtime, state, configuration and data folders all lie under one
// temporary folder, which the cases within a test share.
class SettingsFileTest : public ::testing::Test {
protected:
    // Only prepares the process; the caller starts it. Errors are not sent to a file here, so the
    // tests read them through Err().
    std::unique_ptr<test::ChildProcess> Manager(const std::string& config) const {
        auto manager = std::make_unique<test::ChildProcess>(
            KV5_MANAGER_PATH, std::vector<std::string>{"--headless", "--config", config});
        manager->SetEnv("XDG_RUNTIME_DIR", folder_.PathOf("run"))
            .SetEnv("XDG_STATE_HOME", folder_.PathOf("state"))
            .SetEnv("XDG_CONFIG_HOME", folder_.PathOf("config"))
            .SetEnv("XDG_DATA_HOME", folder_.PathOf("data"));
        return manager;
    }
    void SetUp() override { ASSERT_EQ(::mkdir(folder_.PathOf("run").c_str(), 0700), 0); }

    test::TempFolder folder_{"kv5-settings"};
};

// Appends whole lines until the size is reached, so the result can run over by less than a line.
// It ends in a newline, so a section added after it starts on a line of its own.
std::string Junk(std::size_t bytes) {
    std::string junk;
    while (junk.size() < bytes) {
        junk += "\x89PNG IHDR garbage \x01\x02 written over the start of the file\n";
    }
    return junk;
}

TEST_F(SettingsFileTest, AFileThatCannotBeUsedIsRefusedWithTheReason) {
    const std::string section = "[Automation]\nPort=0\n";
    struct Case {
        const char* name;
        // Runs only when the case's turn comes, so a skipped case makes no file.
        std::function<std::string()> make;
        std::string reason;  // after "the settings file PATH "
        bool asOtherThanRoot;
    };
    const Case cases[] = {
        {"a missing file named with --config", [&] { return folder_.PathOf("missing.conf"); },
         "does not exist", false},
        {"a folder",
         [&] {
             fs::create_directory(folder_.PathOf("folder.conf"));
             return folder_.PathOf("folder.conf");
         },
         "is a folder", false},
        {"a FIFO",
         [&] {
             // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang
             // the manager.
             EXPECT_EQ(::mkfifo(folder_.PathOf("fifo.conf").c_str(), 0600), 0);
             return folder_.PathOf("fifo.conf");
         },
         "is a pipe (FIFO)", false},
        {"/dev/zero", [] { return std::string("/dev/zero"); }, "is a character device", false},
        {"a 2 MiB file", [&] { return folder_.Write("big.conf", section + Junk(2 << 20)); },
         "is larger than 1 MiB", false},
        {"64 KiB of junk before a valid section",
         [&] { return folder_.Write("junk.conf", Junk(64 << 10) + section); },
         "cannot be parsed: line 1 is neither", false},
        {"a file that cannot be read",
         [&] {
             const std::string path = folder_.Write("unreadable.conf", section);
             // Write permission alone: opening for reading fails with EACCES, the "Permission
             // denied" of the reason.
             EXPECT_EQ(::chmod(path.c_str(), 0200), 0);
             return path;
         },
         "cannot be read: Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asOtherThanRoot && ::geteuid() == 0) {
            continue;  // root reads it all the same
        }
        const std::string path = c.make();
        const auto manager = Manager(path);
        manager->Start();
        // A manager still running after 10 s gives no status, which does not equal 1, so a hang
        // fails here too.
        EXPECT_EQ(manager->WaitExit(10s), 1);
        EXPECT_NE(manager->Err().find("KV5ManagerPlus: cannot start: the settings file " + path +
                                      " " + c.reason),
                  std::string::npos)
            << manager->Err();
        EXPECT_EQ(manager->Out().find("listening on"), std::string::npos) << manager->Out();
        // The folder is shared, so a token left by one case would also fail the cases after it.
        EXPECT_FALSE(fs::exists(folder_.PathOf("run/KV5Manager/token")));
    }
    EXPECT_FALSE(fs::exists(folder_.PathOf("missing.conf"))) << "nothing was created";
}

TEST_F(SettingsFileTest, AFileWithCommentsStarts) {
    const auto manager = Manager(folder_.Write("good.conf",
                                               "; the manager of till 2\n"
                                               "\n"
                                               "[CurrentConfig]\n"
                                               "; no protocol log\n"
                                               "SaveToLog=0 ; for now\n"
                                               "[Automation]\n"
                                               "Port=0\n"));
    manager->Start();
    ASSERT_TRUE(manager->WaitForOutput("listening on ws://", 10s)) << manager->Err();
    // Started by hand, the manager stays until told to end. Waiting for its address first keeps
    // the signal from landing in the middle of the start.
    manager->Signal(SIGTERM);
    EXPECT_EQ(manager->WaitExit(30s), 0);
}

}  // namespace
}  // namespace kv5
