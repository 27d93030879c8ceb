#include "token_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ini_section.h"
#include "kv5/client/connect_options.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "runtime_folder.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace kv5::client {
namespace {

using kv5::test::TempFolder;

using kv5::test::ScopedEnv;

class TokenSourceTest : public ::testing::Test {
protected:
    // The local manager's token, where it publishes it.
    void PublishLocal(const std::string& text) {
        std::filesystem::create_directories(folder_.PathOf("KV5Manager"));
        folder_.Write("KV5Manager/token", text);
        ::chmod(folder_.PathOf("KV5Manager/token").c_str(), 0600);
    }

    ConnectOptions WithConfig(const std::string& ini) {
        ConnectOptions o;
        o.configFile = folder_.Write("KV5Manager.conf", ini);
        return o;
    }

    static std::string Find(std::string_view host, const ConnectOptions& options) {
        return TokenSource::Find(Endpoint::Parse(host), options);
    }

    static Error::Kind FailureOf(std::string_view host, const ConnectOptions& options) {
        try {
            Find(host, options);
        } catch (const Error& e) {
            return e.GetKind();
        }
        ADD_FAILURE() << "a token was found for " << host;
        return Error::Kind::Usage;
    }

    TempFolder folder_{"kv5-client-token"};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", folder_.Path()};
};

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
    for (const char* host : {"", "localhost", "127.0.0.1:18000", "[::1]"}) {
        EXPECT_EQ(Find(host, options), "0123abcd") << host;
    }
}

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
    const std::string elsewhere = folder_.Write("elsewhere", "stolen");
    std::filesystem::remove(folder_.PathOf("KV5Manager/token"));
    std::filesystem::create_symlink(elsewhere, folder_.PathOf("KV5Manager/token"));
    EXPECT_EQ(FailureOf("localhost", {}), Error::Kind::NoToken);
}

TEST_F(TokenSourceTest, WithoutARuntimeFolderTheManagersFallbackIsUsed) {
    ScopedEnv relative("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(RuntimeFolder::PathOf("token"),
              "/tmp/KV5Manager-" + std::to_string(::geteuid()) + "/token");
}

TEST(DefaultConfigFileTest, FollowsXdgConfigHome) {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(TokenSource::DefaultConfigFile(), "/cfg/Zelmar (JSC)/KV5Manager.conf");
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
    const std::map<std::string, std::string> expected = {
        {"a", "last"}, {"b", "quoted value"}, {"c", "x=y"}, {"d e", "4"}, {"bad%zz", "5"}};
    EXPECT_EQ(IniSection::Read(path, "RemoteHosts"), expected);
    EXPECT_TRUE(IniSection::Read(path, "Missing").empty());
    EXPECT_TRUE(IniSection::Read(folder.PathOf("none.ini"), "RemoteHosts").empty());
}

}  // namespace
}  // namespace kv5::client
