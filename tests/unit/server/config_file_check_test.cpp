/*
 * Runs the settings-file check against real paths in a temporary folder and compares the verdict,
 * the reason and the returned text. A table drives the first test: each row makes its own path,
 * and one loop applies the same checks to all of them. The second test covers a file whose
 * permissions forbid reading, which needs a process that is not root, so under root the check
 * moves to a forked child that reports through its exit code.
 */
#include "config_file_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "temp_folder.h"

namespace kv5 {
namespace {

namespace fs = std::filesystem;
using Verdict = ConfigFileCheck::Verdict;

// Packs the legal but awkward forms into one usable file: CRLF beside LF endings, a comment after
// a value, a comma and a semicolon inside quotes, and a value continued on the next line by a
// backslash.
const std::string kGood =
    "; The manager's settings\n"
    "\n"
    "[CurrentConfig]\n"
    "; logs on\n"
    "SaveToLog=1 ; a comment after a value\n"
    "[Automation]\r\n"
    "AllowedOrigins=\"https://a.example, https://b.example\"\r\n"
    "KeyFile=\"/etc/kv5/a;b.pem\"\n"
    "CertificateFile=/etc/kv5/\\\n"
    "cert.pem\n";

std::string Junk(std::size_t bytes) {
    std::string junk;
    while (junk.size() < bytes) {
        junk += "\x89PNG IHDR garbage \x01\x02 written over the start of the file\n";
    }
    return junk;
}

// Every kind of path the manager may be pointed at, and what it makes of each. A pipe or a
// device that were read would hang this test or never end it.
TEST(ConfigFileCheckTest, RefusesWhatIsNoSmallIniFileAndSaysWhy) {
    test::TempFolder folder{"kv5-config-check"};
    const auto write = [&](const char* name, const std::string& text) {
        return folder.Write(name, text);
    };
    struct Case {
        const char* name;
        // Called from the loop, so a row's file is created just before it is checked.
        std::function<std::string()> make;  // the path to check
        Verdict verdict;
        const char* reason;  // a part of the reason
    };
    const Case cases[] = {
        {"a good file with comments", [&] { return write("good.conf", kGood); }, Verdict::Usable,
         ""},
        {"a link to a good file",
         [&] {
             fs::create_symlink(write("target.conf", kGood), folder.PathOf("link.conf"));
             return folder.PathOf("link.conf");
         },
         Verdict::Usable, ""},
        {"an empty file", [&] { return write("empty.conf", ""); }, Verdict::Usable, ""},
        {"a file of exactly the bound",
         [&] {
             // "[A]\n;" is 5 bytes and the last newline 1, so kMaxBytes - 6 filler bytes give
             // exactly kMaxBytes, the largest size still accepted.
             return write("bound.conf",
                          "[A]\n;" + std::string(ConfigFileCheck::kMaxBytes - 6, 'x') + "\n");
         },
         Verdict::Usable, ""},
        {"nothing", [&] { return folder.PathOf("missing.conf"); }, Verdict::Missing,
         "does not exist"},
        {"a link to nothing",
         [&] {
             // The link itself exists but its target does not, and the verdict follows the target.
             fs::create_symlink(folder.PathOf("nowhere"), folder.PathOf("dangling.conf"));
             return folder.PathOf("dangling.conf");
         },
         Verdict::Missing, "does not exist"},
        {"a folder",
         [&] {
             fs::create_directory(folder.PathOf("dir.conf"));
             return folder.PathOf("dir.conf");
         },
         Verdict::Refused, "is a folder"},
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo(folder.PathOf("fifo.conf").c_str(), 0600), 0);
             return folder.PathOf("fifo.conf");
         },
         Verdict::Refused, "is a pipe (FIFO)"},
        {"/dev/zero", [] { return std::string("/dev/zero"); }, Verdict::Refused,
         "is a character device"},
        {"a 2 MiB file", [&] { return write("big.conf", "[A]\n" + Junk(2 << 20)); },
         Verdict::Refused, "is larger than 1 MiB"},
        {"a byte over the bound",
         [&] {
             // One filler byte more than the row at the bound: 5 + (kMaxBytes - 5) + 1 = kMaxBytes
             // + 1.
             return write("over.conf",
                          "[A]\n;" + std::string(ConfigFileCheck::kMaxBytes - 5, 'x') + "\n");
         },
         Verdict::Refused, "is larger than 1 MiB"},
        {"64 KiB of junk before a good section",
         [&] { return write("junk.conf", Junk(64 << 10) + kGood); }, Verdict::Refused,
         "cannot be parsed: line 1 is neither a [section], a name=value pair nor a ';' comment"},
        {"a pair before the first section",
         [&] { return write("pair.conf", "; fine\nPort=1\n" + kGood); }, Verdict::Refused,
         "cannot be parsed: line 2 stands before the first [section]"},
        {"a section left open",
         [&] { return write("open.conf", "[CurrentConfig]\nSaveToLog=1\n[Automation\n"); },
         Verdict::Refused, "line 3 opens a [section] it does not close"},
        {"NUL bytes", [&] { return write("nul.conf", std::string("[A]\nx=1\0\n", 9)); },
         Verdict::Refused, "NUL bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const ConfigFileCheck::Result result = ConfigFileCheck::Read(path);
        EXPECT_EQ(result.verdict, c.verdict) << result.reason;
        // Usable rows carry an empty reason, which find() matches at position 0, so this line
        // really tests the refused and missing rows.
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        if (c.verdict != Verdict::Usable) {
            // rfind with position 0 matches at the start only: the message has to open with the
            // path that was checked.
            EXPECT_EQ(result.reason.rfind("the settings file " + path + " ", 0), 0u)
                << result.reason;
            EXPECT_TRUE(result.text.empty());
        } else {
            // file_size follows links, so the linked row is compared with its target. Equal sizes
            // show that the text was returned whole.
            EXPECT_EQ(result.text.size(), fs::file_size(path));
        }
    }
}

// A file another account owns and keeps to itself. Root reads any file, so as root the
// check runs in a child that has become nobody; the child may call anything only while this
// process has a single thread.
TEST(ConfigFileCheckTest, AFileTheManagerMayNotReadIsRefused) {
    test::TempFolder folder{"kv5-config-check"};
    const std::string path = folder.Write("private.conf", kGood);
    const auto check = [&path] {
        const ConfigFileCheck::Result result = ConfigFileCheck::Read(path);
        return result.verdict == Verdict::Refused &&
               result.reason == "the settings file " + path + " cannot be read: Permission denied";
    };
    if (::geteuid() != 0) {
        // Write permission alone: even the owner gets "Permission denied" on reading.
        ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
        EXPECT_TRUE(check());
        return;
    }
    // /proc/self/task holds one entry per thread. With more than one, a forked child could inherit
    // a lock held by a thread that does not exist in it.
    if (fs::directory_entry("/proc/self/task").exists() &&
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()) != 1) {
        GTEST_SKIP() << "the test process runs threads: a forked child could not check";
    }
    // Others may pass through the folder but not list it, so the refusal in the child comes from
    // the file's own mode and not from the folder's.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The groups go first: once the user id is given up, the process no longer has the right
        // to change them.
        const bool nobody = ::setresgid(65534, 65534, 65534) == 0 && ::setgroups(0, nullptr) == 0 &&
                            ::setresuid(65534, 65534, 65534) == 0;
        ::_exit(!nobody ? 2 : check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so that case fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not become nobody, 1: not refused as unreadable";
}

}  // namespace
}  // namespace kv5
