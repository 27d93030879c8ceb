#include "local_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv5::client {
namespace {

std::vector<Endpoint> Urls(const std::vector<std::string>& texts) {
    std::vector<Endpoint> urls;
    for (const std::string& text : texts) {
        urls.push_back(Endpoint::Parse(text));
    }
    return urls;
}

// Which host strings are this user's manager, and where each is reached ("" when it is not
// the local manager and gets no local token).
TEST(LocalManagerTest, OnlyTheAdvertisedAddressesAreTheLocalManager) {
    struct Case {
        const char* named;
        std::vector<std::string> advertised;
        std::string reached;  // "host:port", empty for none
    };
    const std::vector<std::string> v4 = {"ws://127.0.0.1:18000/"};
    const std::vector<std::string> both = {"ws://127.0.0.1:18000/", "ws://[::1]:18000/"};
    const Case cases[] = {
        {"", v4, "127.0.0.1:18000"},
        {".", v4, "127.0.0.1:18000"},
        {"LocalHost", both, "127.0.0.1:18000"},        // the first advertised, never ::1 by name
        {"localhost:18000", both, "localhost:18000"},  // as written, the listener checked
        {"localhost:19000", v4, "localhost:19000"},
        {"", {}, "127.0.0.1:17654"},           // nothing runs: where one will listen
        {"127.0.0.1", v4, "127.0.0.1:18000"},  // the advertised port taken
        {"127.0.0.1:18000", v4, "127.0.0.1:18000"},
        {"ws://127.0.0.1:18000/", v4, "127.0.0.1:18000"},
        {"[::1]:18000", both, "[::1]:18000"},
        {"::1", both, "[::1]:18000"},
        {"[0::1]", both, "[::1]:18000"},  // the same address written otherwise
        {"[::1]:18000", v4, ""},          // the manager does not listen there
        {"::1", v4, ""},
        {"127.0.0.1:18001", v4, ""},
        {"127.0.0.2", v4, ""},
        {"127.0.0.1", {}, ""},
        {"ip6-localhost", both, ""},
        {"till2", v4, ""},
    };
    for (const Case& c : cases) {
        const std::optional<Endpoint> target =
            LocalManager::Target(Endpoint::Parse(c.named), Urls(c.advertised));
        EXPECT_EQ(target ? target->HostPort() : "", c.reached) << "'" << c.named << "'";
    }
}

}  // namespace
}  // namespace kv5::client
