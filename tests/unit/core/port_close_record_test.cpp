/*
 * Checks how the pause after closing a port is remembered on disk and left to whoever opens the
 * port next. The record tests write stamps, through NoteClosed or by hand, and read the remaining
 * milliseconds back with RemainingMs; a hand-written stamp goes under the name FileOf gives, so
 * both sides meet in one file per device. The engine tests run Done and OpenPort on a
 * pseudo-terminal and measure with a steady clock whether the pause falls on the close or on the
 * next open.
 */
#include "port_close_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine_settings.h"
#include "kv5_core.h"
#include "pty_pair.h"
#include "scoped_env.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kPause = 400;
// A pause that is only asked about, never waited for: long enough that writing a note
// (flushed to the disk, which takes seconds on a disk busy with a build) cannot use it up.
constexpr int kLongPause = 60'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

// Text of a stamp as the record reads it: nanoseconds in decimal and a newline. A negative ms
// gives a moment still to come, so StampAgo(-10'000) is ten seconds ahead.
std::string StampAgo(std::int64_t ms) {
    return std::to_string(PortCloseRecord::Now() - ms * kNsPerMs) + "\n";
}

// Uses lstat, so a link reports its own bits and not those of its target. A path that cannot be
// read gives 0, which matches no mode expected here.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

using kv5::test::ScopedEnv;

class PortCloseRecordTest : public ::testing::Test {
protected:
    // Declared before record_ because members are built in this order and record_ takes its path
    // from dir_. The ports folder is not made here; a test makes it or leaves that to NoteClosed.
    test::TempFolder dir_{"kv5-port-close"};
    PortCloseRecord record_{dir_.PathOf("ports")};
};

TEST_F(PortCloseRecordTest, ANotedCloseIsPrivateAndCostsAtMostThePause) {
    EXPECT_EQ(record_.RemainingMs("/dev/ttyS0", kPause), 0) << "never closed: no wait";
    ASSERT_TRUE(record_.NoteClosed("/dev/ttyS0"));
    const int left = record_.RemainingMs("/dev/ttyS0", kLongPause);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, kLongPause);
    EXPECT_EQ(record_.RemainingMs("/dev/ttyS1", kPause), 0) << "another device";
    EXPECT_EQ(record_.RemainingMs("/dev/ttyS0", 0), 0) << "no pause asked";
    EXPECT_EQ(ModeOf(dir_.PathOf("ports")), 0700u);
    EXPECT_EQ(ModeOf(record_.FileOf("/dev/ttyS0")), 0600u);
    // Only the stamp is left behind, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.PathOf("ports")), {}), 1);
}

TEST_F(PortCloseRecordTest, TheWaitIsWhatIsLeftAndWhatCannotBeTrustedCostsTheWholePause) {
    struct Case {
        const char* what;
        std::string text;
        int atLeast;
        int atMost;
    };
    // With a pause of 400, a stamp 300 ms old leaves at most 100; the lower bound is 0 because a
    // slow run may use that up. A stamp that lies ahead, or is no plain unsigned number within 64
    // bits, expects the full 400.
    const Case cases[] = {
        {"closed 300 ms ago", StampAgo(300), 0, kPause - 300},
        {"closed long ago", StampAgo(10'000), 0, 0},
        {"closed in the future", StampAgo(-10'000), kPause, kPause},
        {"not a number", "soon\n", kPause, kPause},
        {"empty", "", kPause, kPause},
        {"digits and more", "123abc\n", kPause, kPause},
        {"negative", "-5\n", kPause, kPause},
        {"past 64 bits", "99999999999999999999\n", kPause, kPause},
        {"too long", std::string(100, '1'), kPause, kPause},
    };
    for (const Case& c : cases) {
        fs::create_directories(dir_.PathOf("ports"));
        dir_.Write("ports/" + fs::path(record_.FileOf("/dev/ttyS0")).filename().string(), c.text);
        const int left = record_.RemainingMs("/dev/ttyS0", kPause);
        // Time passes between writing and reading: the rest may only have shrunk.
        EXPECT_LE(left, c.atMost) << c.what;
        EXPECT_GE(left, c.atLeast) << c.what;
    }
}

TEST_F(PortCloseRecordTest, ALinkOrAFolderInPlaceOfTheStampCostsThePauseAndIsReplaced) {
    const std::string file = record_.FileOf("/dev/ttyS0");
    fs::create_directories(dir_.PathOf("ports"));
    // This stamp is ten seconds old, so following the link would give 0; the full pause expected
    // below shows that the target was not read.
    const std::string planted = StampAgo(10'000);
    fs::create_symlink(dir_.Write("target", planted), file);
    EXPECT_EQ(record_.RemainingMs("/dev/ttyS0", kPause), kPause) << "links are not followed";
    ASSERT_TRUE(record_.NoteClosed("/dev/ttyS0"));
    EXPECT_FALSE(fs::is_symlink(file)) << "the link itself was replaced";
    EXPECT_EQ(dir_.Read("target"), planted) << "nothing was written through the link";

    const std::string other = record_.FileOf("/dev/ttyS1");
    fs::create_directory(other);
    EXPECT_EQ(record_.RemainingMs("/dev/ttyS1", kPause), kPause);
}

TEST_F(PortCloseRecordTest, AnyPortNameStaysInsideTheFolder) {
    // The names a/b, a%2Fb and a_b would fall together under a simple replacement of the slash,
    // and the names of 600 characters are too long to serve as file names directly, so shortening
    // must still keep them apart.
    const std::vector<std::string> names = {
        "../../x",
        "/dev/../../x",
        "a/b",
        "a%2Fb",
        "a_b",
        "..",
        ".",
        "",
        "/",
        "~",
        "COM3\n..",
        std::string(600, '/') + "x",
        std::string(600, 'y'),
        std::string(600, 'z'),
    };
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const fs::path file = record_.FileOf(name);
        EXPECT_EQ(file.parent_path(), fs::path(dir_.PathOf("ports"))) << name;
        const std::string base = file.filename().string();
        EXPECT_NE(base, ".") << name;
        EXPECT_NE(base, "..") << name;
        EXPECT_LE(base.size(), 255u) << name;
        ASSERT_TRUE(record_.NoteClosed(name)) << name;
        EXPECT_GT(record_.RemainingMs(name, kLongPause), 0) << name;
        files.push_back(file.string());
    }
    // unique drops only equal neighbours, so the list is sorted first; two names sharing a file
    // would then shorten it.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::unique(files.begin(), files.end()), files.end()) << "one file per name";
    EXPECT_FALSE(fs::exists(dir_.PathOf("kv5-escaped")));
    EXPECT_FALSE(fs::exists(fs::path(dir_.Path()).parent_path() / "kv5-escaped"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.PathOf("ports")), {}),
              static_cast<long>(names.size()));
}

TEST_F(PortCloseRecordTest, TwoNamesOfOneTtyAreOneDevice) {
    const std::string tty = dir_.Write("ttyKV5", "");
    fs::create_symlink(tty, dir_.PathOf("link"));
    EXPECT_EQ(PortCloseRecord::DevicePathOf(dir_.PathOf("link")),
              PortCloseRecord::DevicePathOf(tty));
    EXPECT_EQ(PortCloseRecord::DevicePathOf("/nonexistent/ttyX"), "/nonexistent/ttyX")
        << "a path that does not resolve is its own key";
}

TEST(PortCloseRecordFolderTest, TheStandardFolderIsInTheRuntimeFolderOrThereIsNone) {
    test::TempFolder runtime("kv5-runtime");
    {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
        const PortCloseRecord record("");
        EXPECT_EQ(record.Folder(), runtime.PathOf("KV5Manager/ports"));
        ASSERT_TRUE(record.NoteClosed("/dev/ttyS0"));
        EXPECT_EQ(ModeOf(runtime.PathOf("KV5Manager")), 0700u);
        EXPECT_EQ(ModeOf(runtime.PathOf("KV5Manager/ports")), 0700u);
    }
    // A relative folder counts as no folder, just like an unset or empty variable. Nothing can be
    // noted then, and RemainingMs gives 0, so the next open is not delayed by a close that was
    // never recorded.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/run"}) {
        ScopedEnv env("XDG_RUNTIME_DIR", value);
        const PortCloseRecord record("");
        EXPECT_EQ(record.Folder(), "") << (value ? value : "unset");
        EXPECT_FALSE(record.NoteClosed("/dev/ttyS0"));
        EXPECT_EQ(record.RemainingMs("/dev/ttyS0", kPause), 0);
    }
    const PortCloseRecord missing("/nonexistent/kv5-tests/ports");
    EXPECT_FALSE(missing.NoteClosed("/dev/ttyS0")) << "a folder whose parent is missing";
}

// --- the engine: Done notes the close, the next open waits for the rest

class EngineCloseTest : public ::testing::Test {
protected:
    EngineSettings Settings(int pause, const std::string& folder) const {
        EngineSettings s = test::QuietSettings();
        s.timings.portClosePause = pause;
        s.portCloseDirectory = folder;
        return s;
    }
    std::string Ports() const { return dir_.PathOf("ports"); }
    static std::chrono::milliseconds Since(Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    test::TempFolder dir_{"kv5-engine-close"};
    test::PtyPair pty_;
};

TEST_F(EngineCloseTest, DoneLeavesThePauseToTheNextOpen) {
    ASSERT_TRUE(pty_.Ok());
    constexpr int kLong = 2500;
    CKV5Core first(Settings(kLong, Ports()), 1);
    ASSERT_TRUE(first.OpenPort(pty_.SlavePath()));
    const auto start = Clock::now();
    EXPECT_EQ(first.Done(), 0);
    EXPECT_LT(Since(start), std::chrono::milliseconds(kLong)) << "Done waited the pause";
    EXPECT_EQ(first.Done(), -1);
    const PortCloseRecord record(Ports());
    const std::string device = PortCloseRecord::DevicePathOf(pty_.SlavePath());
    ASSERT_GT(record.RemainingMs(device, kLong), 0);

    // Most of a shorter pause has passed: the next open waits only for the rest.
    dir_.Write("ports/" + fs::path(record.FileOf(device)).filename().string(), StampAgo(900));
    // The stamp on disk is now 900 ms old, so a pause of 1000 leaves about 100. The lower bound is
    // 50 because some of that passes while the engine is built.
    CKV5Core second(Settings(1000, Ports()), 1);
    const auto open = Clock::now();
    ASSERT_TRUE(second.OpenPort(pty_.SlavePath()));
    EXPECT_GE(Since(open), 50ms) << "the 100 ms left";
    EXPECT_LT(Since(open), 1000ms) << "the whole pause";
}

TEST_F(EngineCloseTest, TheNextOpenThroughAnotherNameOfTheTtyWaitsToo) {
    ASSERT_TRUE(pty_.Ok());
    fs::create_symlink(pty_.SlavePath(), dir_.PathOf("ttyKV5"));
    EngineSettings s = Settings(kPause, Ports());
    // Two COM numbers lead to one terminal, one directly and one through the link, so the second
    // open can find the note only if it is kept under the resolved path.
    s.ports[3] = pty_.SlavePath();
    s.ports[4] = dir_.PathOf("ttyKV5");
    CKV5Core engine(s, 3);
    // The clock starts before the first open, so the measured time covers Done as well: the pause
    // must have passed when the second open returns, whichever side waited.
    const auto start = Clock::now();
    ASSERT_TRUE(engine.OpenPort("COM3"));
    EXPECT_EQ(engine.Done(), 0);
    ASSERT_TRUE(engine.OpenPort("COM4"));
    EXPECT_GE(Since(start), std::chrono::milliseconds(kPause));
}

TEST_F(EngineCloseTest, WithoutAFolderForTheNotesDoneKeepsThePause) {
    ASSERT_TRUE(pty_.Ok());
    // The parent folder is missing, so the close cannot be noted and a later open would not know
    // of it; Done has to wait out the 400 ms itself.
    CKV5Core engine(Settings(kPause, "/nonexistent/kv5-tests/ports"), 1);
    ASSERT_TRUE(engine.OpenPort(pty_.SlavePath()));
    const auto start = Clock::now();
    EXPECT_EQ(engine.Done(), 0);
    EXPECT_GE(Since(start), std::chrono::milliseconds(kPause));
}

}  // namespace
}  // namespace kv5
