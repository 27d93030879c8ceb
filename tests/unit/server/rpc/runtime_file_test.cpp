/*
 * Checks the files a manager publishes in its runtime folder: their modes, their removal, how an
 * old file or a link in their place is handled, and where the folder lies. The fixture points
 * XDG_RUNTIME_DIR at a fresh temporary folder before a test body runs. The bodies then publish,
 * read back by name and let the returned object go, since its destruction is what removes the
 * file.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "runtime_file.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

// lstat looks at a link itself, not at its target. The mask drops the file type but keeps the
// setuid, setgid and sticky bits, so a comparison with 0700 fails if one of those is set. When
// lstat fails the result is 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Each test gets a runtime folder of its own through XDG_RUNTIME_DIR.
class RuntimeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", root_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    std::unique_ptr<RuntimeFile> Publish(const std::string& name, const std::string& text) {
        std::string error;
        std::unique_ptr<RuntimeFile> file = RuntimeFile::Publish(name, text, error);
        EXPECT_NE(file, nullptr) << error;
        return file;
    }

    // Must stay declared before dir_, whose initializer calls it.
    test::TempFolder root_;
    const std::string dir_ = root_.PathOf("KV5Manager");
};

TEST_F(RuntimeFileTest, PublishedFilesAreTheUsersAloneAndGoAtTheEnd) {
    ::umask(0);  // nothing of the process's mask decides the modes
    {
        const auto token = Publish("token", "abc\n");
        EXPECT_EQ(token->Path(), dir_ + "/token");
        EXPECT_EQ(ModeOf(dir_), 0700u);
        EXPECT_EQ(ModeOf(token->Path()), 0600u);
        EXPECT_EQ(RuntimeFile::Read("token"), "abc") << "without the line end";
    }
    ::umask(022);
    EXPECT_EQ(::access((dir_ + "/token").c_str(), F_OK), -1) << "removed at the end";
    EXPECT_EQ(RuntimeFile::Read("token"), std::nullopt);
}

// Objects in a block end in reverse order, so in the first block the newer file's owner goes first
// and the older owner then finds nothing to remove. The second block forces the other order with
// reset().
TEST_F(RuntimeFileTest, AStaleFileIsReplacedAndAnotherManagersFileIsKept) {
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);  // opened up by hand
    root_.Write("KV5Manager/token", "left by a killed manager");
    {
        const auto mine = Publish("token", "first\n");
        EXPECT_EQ(ModeOf(dir_), 0700u) << "the folder is closed again";
        EXPECT_EQ(RuntimeFile::Read("token"), "first");
        // A second manager replaces the file; the first one's end must not remove it.
        const auto theirs = Publish("token", "second\n");
    }
    EXPECT_EQ(RuntimeFile::Read("token"), std::nullopt) << "the second one removed its own";
    {
        auto first = Publish("token", "first\n");
        auto second = Publish("token", "second\n");
        first.reset();
        EXPECT_EQ(RuntimeFile::Read("token"), "second");
    }
}

TEST_F(RuntimeFileTest, ALinkInPlaceOfTheFileIsReplacedNotFollowed) {
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
    const std::string target = root_.Write("elsewhere", "untouched");
    ASSERT_EQ(::symlink(target.c_str(), (dir_ + "/token").c_str()), 0);
    // Read before Publish, while the link is still there: its target is readable, so an empty
    // result shows that the link was refused.
    EXPECT_EQ(RuntimeFile::Read("token"), std::nullopt) << "a link is not read";
    const auto token = Publish("token", "abc\n");
    EXPECT_EQ(root_.Read("elsewhere"), "untouched");
    EXPECT_EQ(RuntimeFile::Read("token"), "abc");
}

TEST_F(RuntimeFileTest, AFolderThatCannotBeUsedIsReported) {
    root_.Write("KV5Manager", "a file where the folder should be");
    std::string error;
    EXPECT_EQ(RuntimeFile::Publish("token", "abc", error), nullptr);
    EXPECT_NE(error.find(dir_), std::string::npos) << error;
}

// Passes only if Directory() looks at the variable anew on each call. Nothing is published here,
// so the test itself asks for no folder in /tmp.
TEST_F(RuntimeFileTest, WithoutAnAbsoluteRuntimeFolderTheUsersTmpFolderIsUsed) {
    const std::string fallback = "/tmp/KV5Manager-" + std::to_string(::geteuid());
    for (const char* value : {"", "relative/dir"}) {
        ::setenv("XDG_RUNTIME_DIR", value, 1);
        EXPECT_EQ(RuntimeFile::Directory(), fallback) << value;
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(RuntimeFile::Directory(), fallback);
}

}  // namespace
}  // namespace kv5
