// A port's protocol log that cannot be written, in the whole manager: its own log (standard
// error) says so once and says again when the log is written again, and the port's sales go
// on throughout.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "manager_fixture.h"
#include "wait_until.h"

namespace kv5 {
namespace {

using namespace manager_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kFailed = "warning: the protocol log of COM3 cannot be written: ";
constexpr std::string_view kRecovered = "the protocol log of COM3 is written again";

class ProtocolLogHealthTest : public ManagerTest {
protected:
    std::string Errors() const { return ReadFile(folder_.PathOf("manager.err")); }
    std::size_t ErrorLines(std::string_view needle) const {
        std::istringstream in(Errors());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    static void Sale(Till& till) {
        EXPECT_EQ(till.Call("OpenCheck", Args({"Відділ 1"})).value("hr"), kOk);
        EXPECT_EQ(till.Call("FiscalLine", Args({"Хліб", 1000, 2000, 1, 1, 0, 0})).value("hr"), kOk);
        EXPECT_EQ(till.Call("CloseCheck").value("hr"), kOk);
    }

    // Sales while the failure lasts; then, once `mend` has removed its cause, calls until the
    // engine's next try at the file (at most a second apart) finds it usable.
    void SellThroughTheFailureAndItsMending(std::string_view cause,
                                            const std::function<void()>& mend) {
        StartManager();
        Till till = NewTill();
        ASSERT_EQ(till.Init(3).value("hr"), kOk);
        Sale(till);
        Sale(till);
        ASSERT_TRUE(test::WaitUntil([&] { return ErrorLines(kFailed) > 0; })) << Errors();
        EXPECT_NE(Errors().find(cause), std::string::npos) << Errors();

        mend();
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                EXPECT_EQ(till.Call("Feed", Args({1})).value("hr"), kOk);
                return ErrorLines(kRecovered) > 0;
            },
            10s))
            << Errors();
        Sale(till);
        EXPECT_EQ(ErrorLines(kFailed), 1u) << Errors();
        EXPECT_EQ(ErrorLines(kRecovered), 1u) << Errors();
        EXPECT_EQ(sim3_.HeardStartingWith("FISC").size(), 3u);
        EXPECT_NE(PortLog(3).find(">>> To Printer >>>FISC"), std::string::npos)
            << "the sale after the mending is in the log";
    }
};

TEST_F(ProtocolLogHealthTest, ALinkInPlaceOfTheLogFolder) {
    const std::string elsewhere = folder_.PathOf("elsewhere");
    fs::create_directories(elsewhere);
    fs::create_directories(fs::path(LogDir()).parent_path());
    fs::create_directory_symlink(elsewhere, LogDir());

    SellThroughTheFailureAndItsMending("its folder " + LogDir() + " is a symbolic link",
                                       [&] { fs::remove(LogDir()); });
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was written through the link";
}

// A full disk: a tmpfs of a few pages, filled up. Only root may mount one.
TEST_F(ProtocolLogHealthTest, AFullDisk) {
    fs::create_directories(LogDir());
    if (::geteuid() != 0 || ::mount("tmpfs", LogDir().c_str(), "tmpfs", 0, "size=64k,mode=0700")) {
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{LogDir()};
    const std::string filler = LogDir() + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size()) && out.flush()) {
        }
    }

    SellThroughTheFailureAndItsMending("No space left on device (ENOSPC)",
                                       [&] { fs::remove(filler); });
}

}  // namespace
}  // namespace kv5
