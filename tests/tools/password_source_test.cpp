/*
 * Checks how a password is picked from a file, an option and an environment value, and which files
 * are accepted as its source. One test drives PasswordSource::Resolve with the sources in
 * different combinations; the others call PasswordSource::ReadFile directly. MakeFile turns a
 * table row into a real file system entry, so mode bits, links and FIFOs are tried as the system
 * presents them. Each row gets its own TempFolder, so nothing from one row reaches the next.
 */
#include "password_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_folder.h"

namespace kv5::ctl {
namespace {

using kv5::test::TempFolder;

struct ResolveCase {
    const char* label;
    const char* file;  // the password file's text, written with mode 0600; null: no file
    // Unset and empty differ: nullopt lets the search go on to the environment, while an empty
    // string counts as given and ends it.
    std::optional<std::string> option;
    const char* environment;
    std::string password;
};

TEST(PasswordSourceTest, TheFileComesFirstThenTheOptionThenTheEnvironment) {
    const ResolveCase cases[] = {
        {"nothing given", nullptr, std::nullopt, nullptr, "0000000000"},
        {"environment", nullptr, std::nullopt, "1111111111", "1111111111"},
        {"option over environment", nullptr, "2222222222", "1111111111", "2222222222"},
        {"an empty option is given all the same", nullptr, "", "1111111111", ""},
        {"file over both", "3333333333\n", "2222222222", "1111111111", "3333333333"},
    };
    for (const ResolveCase& c : cases) {
        TempFolder dir;
        CtlOptions options;
        options.password = c.option;
        if (c.file != nullptr) {
            options.passwordFile = dir.Write("pw", c.file);
            ASSERT_EQ(::chmod(options.passwordFile.c_str(), 0600), 0);
        }
        // A non-empty start shows that Resolve overwrites the output; the row expecting an empty
        // password would otherwise pass with the string untouched.
        std::string password = "left over";
        std::string error;
        EXPECT_TRUE(PasswordSource::Resolve(options, c.environment, password, error))
            << c.label << ": " << error;
        EXPECT_EQ(password, c.password) << c.label;
    }
}

enum class Kind { File, Directory, Fifo, LinkToFile };

// Each row fills either password or error, and an empty error is what marks the file as one to be
// taken.
struct FileCase {
    const char* label;
    Kind kind;
    std::string text;
    mode_t mode;
    std::string password;  // when taken
    std::string error;     // else the start of the reason, after the file's name
};

// Makes the password file as the case says; gives its path.
std::string MakeFile(const TempFolder& dir, const FileCase& c) {
    const std::string path = dir.PathOf("pw");
    // Creation modes pass through the umask, so the exact bits are set with chmod once the entry
    // exists.
    switch (c.kind) {
        case Kind::File:
            dir.Write("pw", c.text);
            break;
        case Kind::LinkToFile:
            dir.Write("target", c.text);
            ::chmod(dir.PathOf("target").c_str(), c.mode);
            ::symlink(dir.PathOf("target").c_str(), path.c_str());
            // Returns before the last chmod because the mode belongs to the target, which has it
            // already.
            return path;
        case Kind::Directory:
            ::mkdir(path.c_str(), 0700);
            break;
        // Nothing opens the writing end, so a plain blocking open for reading would hang here;
        // ReadFile has to refuse the FIFO without waiting for a writer.
        case Kind::Fifo:
            ::mkfifo(path.c_str(), 0600);
            break;
    }
    ::chmod(path.c_str(), c.mode);
    return path;
}

// The bits of group and others decide: 0700 is taken, while 0601 is refused for a single execute
// bit. For a link the target's mode counts, so 0600 is taken and 0644 refused.
TEST(PasswordSourceTest, TakesTheFirstLineOfAPrivateRegularFileOnly) {
    // The NUL row passes its length, 4 + 1 + 6 + 1 = 12, because a string built from a bare char
    // pointer would end at the NUL. Its literal is split after \0 so that the digits that follow
    // do not join the octal escape.
    const FileCase cases[] = {
        {"line end", Kind::File, "3333333333\nsecond line\n", 0600, "3333333333", ""},
        {"no line end", Kind::File, "3333333333", 0600, "3333333333", ""},
        {"Windows line end", Kind::File, "33333 3333\r\n", 0400, "33333 3333", ""},
        {"owner may run it", Kind::File, "3333333333\n", 0700, "3333333333", ""},
        {"link to a private file", Kind::LinkToFile, "3333333333\n", 0600, "3333333333", ""},
        {"group may read", Kind::File, "3333333333\n", 0640, "",
         " may be read or written by others (mode 0640); make it private with chmod 600"},
        {"others may read", Kind::File, "3333333333\n", 0604, "", " may be read or written"},
        {"group may write", Kind::File, "3333333333\n", 0620, "", " may be read or written"},
        {"others may run it", Kind::File, "3333333333\n", 0601, "", " may be read or written"},
        {"link to a shared file", Kind::LinkToFile, "3333333333\n", 0644, "",
         " may be read or written by others (mode 0644)"},
        {"empty", Kind::File, "", 0600, "", " has no password on its first line"},
        {"empty first line", Kind::File, "\n3333333333\n", 0600, "",
         " has no password on its first line"},
        {"NUL in the line", Kind::File,
         std::string("3333\0"
                     "333333\n",
                     12),
         0600, "", " has a NUL character in its first line"},
        {"directory", Kind::Directory, "", 0700, "", " is not a regular file"},
        {"FIFO", Kind::Fifo, "", 0600, "", " is not a regular file"},
    };
    for (const FileCase& c : cases) {
        TempFolder dir;
        const std::string path = MakeFile(dir, c);
        std::string password;
        std::string error;
        const bool taken = PasswordSource::ReadFile(path, password, error);
        EXPECT_EQ(taken, c.error.empty()) << c.label << ": " << error;
        EXPECT_EQ(password, c.password) << c.label;
        if (!c.error.empty()) {
            // rfind from position 0 can match only at the start, so this is a prefix test and a
            // row may give just the opening of the reason.
            EXPECT_EQ(error.rfind("the password file '" + path + "'" + c.error, 0), 0u)
                << c.label << ": " << error;
        }
    }
}

TEST(PasswordSourceTest, AMissingFileIsNamedWithTheReason) {
    TempFolder dir;
    std::string password;
    std::string error;
    EXPECT_FALSE(PasswordSource::ReadFile(dir.PathOf("none"), password, error));
    EXPECT_EQ(error, "cannot read the password file '" + dir.PathOf("none") +
                         "': No such file or directory");
}

}  // namespace
}  // namespace kv5::ctl
