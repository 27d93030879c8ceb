/*
 * Checks where the user's runtime folder is looked for and when a folder or file is trusted. The
 * first tests judge paths in a temporary folder by type, links, mode and the lock that a running
 * manager holds. The fixture works on the real fixed name in /tmp: Choose takes it while it is
 * missing or the user's own, and otherwise turns to the cache folder and gives the reason.
 * PrivateFiles, which creates folders, has to refuse links and other accounts' folders too.
 */
#include "user_runtime_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "private_files.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

using Trust = UserRuntimeFolder::Trust;

std::string HostName() {
    // Zeroed, and gethostname is told a size one smaller, so that the result ends in a NUL even
    // when the name is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

TEST(UserRuntimeFolderTest, TheTrustRule) {
    test::TempFolder root;
    const std::string folder = root.PathOf("folder");
    const std::string file = root.Write("file", "x");
    ::mkdir(folder.c_str(), 0700);
    ::chmod(file.c_str(), 0600);
    // Both links lead to things that are trusted under their own names, so the link itself is what
    // gets them refused.
    std::filesystem::create_symlink(folder, root.PathOf("folder-link"));
    std::filesystem::create_symlink(file, root.PathOf("file-link"));
    const std::string open = root.Write("open", "x");
    ::chmod(open.c_str(), 0640);
    struct Case {
        std::string path;
        bool isFolder;
        Trust trust;
        const char* reason;
    };
    const Case cases[] = {
        {folder, true, Trust::Trusted, ""},
        {file, false, Trust::Trusted, ""},
        {root.PathOf("none"), true, Trust::Missing, "No such file"},
        {root.PathOf("folder-link"), true, Trust::Untrusted, "symbolic link"},
        {root.PathOf("file-link"), false, Trust::Untrusted, "symbolic link"},
        {file, true, Trust::Untrusted, "not a folder"},
        {folder, false, Trust::Untrusted, "not a regular file"},
        {open, false, Trust::Untrusted, "open to other users (mode 0640)"},
    };
    for (const Case& c : cases) {
        std::string reason;
        const Trust trust = c.isFolder ? UserRuntimeFolder::CheckFolder(c.path, reason)
                                       : UserRuntimeFolder::CheckFile(c.path, reason);
        EXPECT_EQ(trust, c.trust) << c.path;
        // An empty string is found in any other, so the trusted rows make no demand on the reason.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
    }
}

TEST(UserRuntimeFolderTest, TheLockTellsARunningManagerFromStaleFiles) {
    test::TempFolder root;
    const std::string folder = root.PathOf("run");
    ::mkdir(folder.c_str(), 0700);
    std::string reason;
    EXPECT_FALSE(UserRuntimeFolder::LockHeld(folder, reason));  // no lock file
    const int fd = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(UserRuntimeFolder::LockHeld(folder, reason));
    EXPECT_NE(reason.find("stale"), std::string::npos) << reason;
    // A flock belongs to the open file and not to the process, so LockHeld, which has only the
    // path, meets this lock although the same process holds it.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(UserRuntimeFolder::LockHeld(folder, reason)) << reason;
    EXPECT_TRUE(UserRuntimeFolder::LockHeld(folder, reason)) << "testing did not take it";
    ::close(fd);
    // Closing the descriptor gave up the lock. The file is still there, which alone must not count
    // as a running manager.
    EXPECT_FALSE(UserRuntimeFolder::LockHeld(folder, reason));
}

// /tmp/KV5Manager-<euid> is a fixed name: the cases make it and remove it, and the test is
// skipped when it exists already (a manager of this user may be using it).
class SharedTmpFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::filesystem::exists(std::filesystem::symlink_status(shared_))) {
            GTEST_SKIP() << shared_ << " exists already; it is not this test's to replace";
        }
    }
    void TearDown() override { std::filesystem::remove_all(shared_); }

    const std::string shared_ = "/tmp/KV5Manager-" + std::to_string(::geteuid());
    // Declared before cache_ and fallback_, which take their paths from it.
    test::TempFolder home_;
    // A relative path is not accepted here, so the choice moves on to /tmp.
    test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", "relative/run"};
    test::ScopedEnv cache_{"XDG_CACHE_HOME", home_.PathOf("cache")};
    const std::string fallback_ = home_.PathOf("cache") + "/KV5Manager/run-" + HostName();
};

TEST_F(SharedTmpFolderTest, UsedWhileMissingOrOurs) {
    EXPECT_EQ(UserRuntimeFolder::Folder(), shared_);
    // Succeeds only if Folder did not create what it named.
    ASSERT_EQ(::mkdir(shared_.c_str(), 0700), 0);
    const UserRuntimeFolder::Choice choice = UserRuntimeFolder::Choose();
    EXPECT_EQ(choice.folder, shared_);
    EXPECT_EQ(choice.fallbackReason, "");
}

TEST_F(SharedTmpFolderTest, ALinkOrFileThereSendsEveryoneToTheUsersCache) {
    // The link leads to a folder of this user and the file is the user's own, so neither is
    // refused for its owner.
    for (const auto& plant : std::initializer_list<std::function<void()>>{
             [&] { std::filesystem::create_symlink(home_.Path(), shared_); },
             [&] { ::close(::open(shared_.c_str(), O_WRONLY | O_CREAT, 0600)); },
         }) {
        plant();
        const UserRuntimeFolder::Choice choice = UserRuntimeFolder::Choose();
        EXPECT_EQ(choice.folder, fallback_);
        EXPECT_NE(choice.fallbackReason.find(shared_), std::string::npos) << choice.fallbackReason;
        // Removes the link itself, not the folder it leads to, and clears the name for the next
        // plant.
        std::filesystem::remove(shared_);
    }
    test::ScopedEnv noCache("XDG_CACHE_HOME", "relative");
    test::ScopedEnv home("HOME", home_.Path());
    std::filesystem::create_symlink(home_.Path(), shared_);
    EXPECT_EQ(UserRuntimeFolder::Folder(), home_.Path() + "/.cache/KV5Manager/run-" + HostName());
}

TEST_F(SharedTmpFolderTest, AnotherAccountsFolderIsNeitherUsedNorWrittenIn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the folder to another account needs root";
    }
    ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
    ASSERT_EQ(::chown(shared_.c_str(), 65534, 65534), 0);
    const UserRuntimeFolder::Choice choice = UserRuntimeFolder::Choose();
    EXPECT_EQ(choice.folder, fallback_);
    EXPECT_NE(choice.fallbackReason.find("belongs to uid 65534"), std::string::npos)
        << choice.fallbackReason;

    // The manager's own check, made before anything is created in a folder.
    std::string error;
    // Root could write here whatever the owner and mode, so the refusal must come from the check
    // of ownership.
    EXPECT_FALSE(PrivateFiles::EnsureFolder(shared_, error));
    EXPECT_NE(error.find("belongs to uid 65534"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(shared_));
    // The fallback is made private, with the folders above it.
    EXPECT_TRUE(PrivateFiles::EnsureFolder(choice.folder, error, true)) << error;
    std::string reason;
    // CheckFolder has to accept what EnsureFolder made, or the fallback would be refused in its
    // turn.
    EXPECT_EQ(UserRuntimeFolder::CheckFolder(choice.folder, reason), Trust::Trusted) << reason;
}

TEST(PrivateFilesTest, ALinkIsNotTakenForTheFolder) {
    test::TempFolder root;
    // The link leads to an existing folder, so a check that followed it would have no link to
    // report.
    std::filesystem::create_symlink(root.Path(), root.PathOf("link"));
    std::string error;
    EXPECT_FALSE(PrivateFiles::EnsureFolder(root.PathOf("link"), error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv5
