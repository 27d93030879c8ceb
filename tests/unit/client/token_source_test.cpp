/*
 * Checks which token a client shows for a given host, and that every refusal arrives as an Error
 * of kind NoToken. The fixture points XDG_RUNTIME_DIR at a temporary folder, so a published token
 * and its lock stand in for a running manager, while an ini file supplies the entries for other
 * hosts. Tests go through Find or FailureOf, which let LocalManager decide whether the host is
 * local before TokenSource looks for a token. The last tests cover the default configuration path
 * and the ini reader by themselves.
 */
#include "token_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ini_section.h"
#include "kv5/client/connect_options.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "local_manager.h"
#include "manager_files.h"
#include "runtime_folder.h"
#include "scoped_env.h"
#include "temp_folder.h"
#include "user_runtime_folder.h"

namespace kv5::client {
namespace {

using kv5::test::TempFolder;

using kv5::test::ScopedEnv;

class TokenSourceTest : public ::testing::Test {
protected:
    // The local manager's token, where it publishes it, beside the lock it holds.
    void PublishLocal(const std::string& text) {
        // Kept in the fixture because the stale case releases this lock after the token is
        // written. The empty list advertises no addresses, which is why numeric loopback hosts
        // count as foreign in these tests.
        files_ = std::make_unique<kv5::test::ManagerFiles>(folder_.PathOf("KV5Manager"), "",
                                                           std::vector<std::string>{});
        folder_.Write("KV5Manager/token", text);
    }

    // Leaves `token` unset, so the lookup has to reach the file; a test that wants a given token
    // sets it afterwards.
    ConnectOptions WithConfig(const std::string& ini) {
        ConnectOptions o;
        o.configFile = folder_.Write("KV5Manager.conf", ini);
        return o;
    }

    // `host` as the local manager when LocalManager takes it for one.
    static std::string Find(std::string_view host, const ConnectOptions& options) {
        const Endpoint where = Endpoint::Parse(host);
        return TokenSource::Find(where, LocalManager::Target(where).has_value(), options);
    }

    // For lookups that must fail: gives the error's kind and, if asked, its message. If a token is
    // found after all, the test is marked failed and Usage is returned, which also fails the
    // callers' comparison with NoToken.
    static Error::Kind FailureOf(std::string_view host, const ConnectOptions& options,
                                 std::string* text = nullptr) {
        try {
            Find(host, options);
        } catch (const Error& e) {
            if (text != nullptr) {
                *text = e.what();
            }
            return e.GetKind();
        }
        ADD_FAILURE() << "a token was found for " << host;
        return Error::Kind::Usage;
    }

    // The order matters: `runtime_` is initialised from `folder_`, and destruction runs backwards,
    // so the manager's files go first and the folder last.
    TempFolder folder_{"kv5-client-token"};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", folder_.Path()};
    std::unique_ptr<kv5::test::ManagerFiles> files_;
};

// Each entry tests one rule: a decoy in another section, a key in mixed case, a quoted value, a
// key whose %3A decodes to "till3:18000", and an empty value.
constexpr const char* kRemoteHosts =
    "[CurrentConfig]\n"
    "till2=not-this-section\n"
    "\n"
    "[RemoteHosts]\n"
    "; the shop's second till\n"
    "Till2.Example=t2\n"
    "till3=\"t3\"\n"
    "till3%3A18000=t3-on-18000\n"
    "empty=\n";

TEST_F(TokenSourceTest, LocalHostsShowTheRunningManagersToken) {
    PublishLocal("0123abcd\n");
    const ConnectOptions options = WithConfig(kRemoteHosts);
    for (const char* host : {"", ".", "localhost", "LOCALHOST:18000"}) {
        EXPECT_EQ(Find(host, options), "0123abcd") << host;
    }
    // Not advertised by the manager: anybody's, with a token of its own or none.
    for (const char* host : {"127.0.0.1:18000", "[::1]", "::1", "127.0.0.2"}) {
        EXPECT_EQ(FailureOf(host, options), Error::Kind::NoToken) << host;
    }
}

// The token of a manager that has ended, or one that another account could have written or
// read, is not shown; the reason says which.
TEST_F(TokenSourceTest, ATokenThatIsNotTrustedIsNotShown) {
    struct Case {
        const char* what;
        // Breaks one condition of a freshly published token; `reason` is a fragment the error's
        // message must then contain.
        std::function<void(const std::string& dir, kv5::test::ManagerFiles& files)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"stale", [](const std::string&, kv5::test::ManagerFiles& files) { files.ReleaseLock(); },
         "stale"},
        {"token open to others",
         [](const std::string& dir, kv5::test::ManagerFiles&) {
             ::chmod((dir + "/token").c_str(), 0644);
         },
         "open to other users"},
        {"folder open to others",
         [](const std::string& dir, kv5::test::ManagerFiles&) { ::chmod(dir.c_str(), 0755); },
         "open to other users"},
        {"lock is a link",
         [](const std::string& dir, kv5::test::ManagerFiles&) {
             // Renaming keeps the same file, so the lock is still held; what changes is that its
             // path is now a link.
             std::filesystem::rename(dir + "/lock", dir + "/real-lock");
             std::filesystem::create_symlink(dir + "/real-lock", dir + "/lock");
         },
         "lock"},
    };
    for (const Case& c : cases) {
        PublishLocal("0123abcd");
        c.spoil(folder_.PathOf("KV5Manager"), *files_);
        std::string text;
        EXPECT_EQ(FailureOf("localhost", {}, &text), Error::Kind::NoToken) << c.what;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        // Dropped before the next round, since assigning a new object in PublishLocal would build
        // it while the old one still existed. Removing the folder also clears the changed modes
        // and the link.
        files_.reset();
        std::filesystem::remove_all(folder_.PathOf("KV5Manager"));
    }
}

TEST_F(TokenSourceTest, AFolderOfAnotherAccountIsNotBelieved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the folder to another account needs root";
    }
    PublishLocal("0123abcd");
    ASSERT_EQ(::chown(folder_.PathOf("KV5Manager").c_str(), 65534, 65534), 0);
    std::string text;
    EXPECT_EQ(FailureOf("localhost", {}, &text), Error::Kind::NoToken);
    EXPECT_NE(text.find("belongs to uid 65534"), std::string::npos) << text;
}

// Hosts match without regard to case. "TILL2.EXAMPLE:9000" has no entry with its port and falls
// back to the host's, giving "t2"; "till3:18000" has one, which wins over plain "till3".
TEST_F(TokenSourceTest, OtherHostsShowTheirRemoteHostsEntry) {
    const ConnectOptions options = WithConfig(kRemoteHosts);
    EXPECT_EQ(Find("till2.example", options), "t2");
    EXPECT_EQ(Find("TILL2.EXAMPLE:9000", options), "t2");
    EXPECT_EQ(Find("till3", options), "t3");
    EXPECT_EQ(Find("till3:18000", options), "t3-on-18000");
}

TEST_F(TokenSourceTest, AGivenTokenWinsEverywhere) {
    PublishLocal("local");
    ConnectOptions options = WithConfig(kRemoteHosts);
    options.token = "given";
    EXPECT_EQ(Find("localhost", options), "given");
    EXPECT_EQ(Find("till2.example", options), "given");
}

// An empty entry counts as no entry, and a missing file is reported as NoToken like a missing
// host.
TEST_F(TokenSourceTest, NoTokenIsFoundWhereNoneIsKept) {
    const ConnectOptions options = WithConfig(kRemoteHosts);
    EXPECT_EQ(FailureOf("localhost", options), Error::Kind::NoToken);  // no manager running
    EXPECT_EQ(FailureOf("till4", options), Error::Kind::NoToken);
    EXPECT_EQ(FailureOf("empty", options), Error::Kind::NoToken);
    ConnectOptions noFile;
    noFile.configFile = folder_.PathOf("missing.conf");
    EXPECT_EQ(FailureOf("till2.example", noFile), Error::Kind::NoToken);
}

// Whoever can plant a link in the folder must not get another file shown as our secret.
TEST_F(TokenSourceTest, ATokenFileThatIsALinkOrEmptyIsNotShown) {
    PublishLocal("");
    EXPECT_EQ(FailureOf("localhost", {}), Error::Kind::NoToken);
    // The target has text in it, so this refusal can't come from emptiness, as the one above does.
    const std::string elsewhere = folder_.Write("elsewhere", "stolen");
    std::filesystem::remove(folder_.PathOf("KV5Manager/token"));
    std::filesystem::create_symlink(elsewhere, folder_.PathOf("KV5Manager/token"));
    EXPECT_EQ(FailureOf("localhost", {}), Error::Kind::NoToken);
}

TEST_F(TokenSourceTest, TheFolderIsTheManagersChoice) {
    // Hides the fixture's absolute value until the test ends. A relative path is not used as the
    // folder, and both classes must settle on the same substitute.
    ScopedEnv relative("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(RuntimeFolder::Directory(), UserRuntimeFolder::Folder());
}

TEST(DefaultConfigFileTest, FollowsXdgConfigHome) {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(TokenSource::DefaultConfigFile(), "/cfg/Zelmar (JSC)/KV5Manager.conf");
    // A relative value is passed over in favour of .config under HOME.
    ScopedEnv relative("XDG_CONFIG_HOME", "cfg");
    ScopedEnv home("HOME", "/home/till");
    EXPECT_EQ(TokenSource::DefaultConfigFile(), "/home/till/.config/Zelmar (JSC)/KV5Manager.conf");
}

TEST(IniSectionTest, ReadsOneSectionAsTheSettingsStoreWritesIt) {
    TempFolder folder("kv5-client-ini");
    const std::string path = folder.Write("a.ini",
                                          "top=level\r\n"
                                          "[Other]\n"
                                          "a=other\n"
                                          "[RemoteHosts]\n"
                                          "  a = 1 \n"
                                          "# comment=x\n"
                                          "b=\"quoted value\"\n"
                                          "c=x=y\n"
                                          "d%20e=4\n"
                                          "bad%zz=5\n"
                                          "a=last\n"
                                          "no equals sign\n"
                                          "[RemoteHosts2]\n"
                                          "z=1\n");
    // The later "a" replaces 1, "c" splits at its first equals sign, and %20 becomes a space while
    // the malformed %zz stays as written. Lines before the first section, comments, lines without
    // an equals sign and the similarly named RemoteHosts2 add nothing.
    const std::map<std::string, std::string> expected = {
        {"a", "last"}, {"b", "quoted value"}, {"c", "x=y"}, {"d e", "4"}, {"bad%zz", "5"}};
    EXPECT_EQ(IniSection::Read(path, "RemoteHosts"), expected);
    EXPECT_TRUE(IniSection::Read(path, "Missing").empty());
    EXPECT_TRUE(IniSection::Read(folder.PathOf("none.ini"), "RemoteHosts").empty());
}

}  // namespace
}  // namespace kv5::client
