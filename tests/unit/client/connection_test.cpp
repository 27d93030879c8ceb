#include "kv5/client/connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_manager.h"
#include "foreign_listener.h"
#include "manager_files.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace kv5::client {
namespace {

using test::FakeManager;
using Json = nlohmann::json;
using Response = FakeManager::Response;

ConnectOptions Token(std::string token = "s3cret") {
    ConnectOptions options;
    options.token = std::move(token);
    // A stand-in answers; no manager of the user's is ever started from a test.
    options.startManager = false;
    return options;
}

TEST(ConnectionTest, ShowsItsTokenAsABearerOnTheUpgrade) {
    FakeManager manager;
    Connection connection(manager.Host(), Token("abc123"));
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(manager.Authorizations(), std::vector<std::string>{"Bearer abc123"});
}

// The local manager publishes its token and where it listens, which need not be the default
// port; a port named in the host string is taken as it is.
TEST(ConnectionTest, TheLocalManagerIsFoundWhereItSaysItListens) {
    FakeManager manager;
    FakeManager other;
    kv5::test::TempFolder runtime("kv5-client-runtime");
    kv5::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path());
    kv5::test::ScopedEnv nothingRegistered("XDG_DATA_HOME", runtime.Path());
    kv5::test::ScopedEnv nothingInstalled("XDG_DATA_DIRS", runtime.Path());
    const kv5::test::ManagerFiles files(runtime.PathOf("KV5Manager"), "local-token",
                                        {"ws://" + manager.Host() + "/"});

    for (const char* host : {"", "localhost", "127.0.0.1"}) {
        Connection connection(host);
        EXPECT_EQ(connection.Where().port, manager.Port()) << host;
    }
    Connection named("localhost:" + std::to_string(other.Port()));
    EXPECT_EQ(named.Where().port, other.Port());
    EXPECT_EQ(manager.Authorizations(), std::vector<std::string>(3, "Bearer local-token"));
    EXPECT_EQ(other.Authorizations(), std::vector<std::string>{"Bearer local-token"});
}

TEST(ConnectionTest, EachMethodSendsItsRequestWithRisingIds) {
    FakeManager manager;
    Connection connection(manager.Host(), Token());
    const ObjectId object = connection.Create("KV5Manager.Korvel5");
    // Only what went out is looked at here.
    (void)connection.Invoke(
        object, "FiscalLineEx",
        {std::string("Молоко"), 3, std::int32_t{-2147483647 - 1}, 40000.5, std::monostate{}});
    connection.Describe("KV5Manager.Korvel5");
    connection.Release(object);

    // Id 1 went with the describe that asked the manager's version at connect.
    const std::vector<Json> expected = {
        {{"jsonrpc", "2.0"},
         {"id", 2},
         {"method", "create"},
         {"params", {{"progid", "KV5Manager.Korvel5"}}}},
        {{"jsonrpc", "2.0"},
         {"id", 3},
         {"method", "invoke"},
         {"params",
          {{"object", 1},
           {"member", "FiscalLineEx"},
           {"args", {"Молоко", 3, -2147483648LL, 40000.5, nullptr}},
           {"kind", "call"}}}},
        {{"jsonrpc", "2.0"},
         {"id", 4},
         {"method", "describe"},
         {"params", {{"progid", "KV5Manager.Korvel5"}}}},
        {{"jsonrpc", "2.0"}, {"id", 5}, {"method", "release"}, {"params", {{"object", 1}}}},
    };
    EXPECT_EQ(manager.Requests(), expected);
}

// A text that is not valid UTF-8 still goes out, its bad bytes as U+FFFD, which the
// manager prints as '?' like any character the register lacks.
TEST(ConnectionTest, ABrokenUtf8TextGoesOutWithReplacementCharacters) {
    FakeManager manager;
    Connection connection(manager.Host(), Token());
    // Only what went out is looked at here.
    (void)connection.Invoke(1, "OpenCheck",
                            {std::string("a\xFF"
                                         "b")});
    EXPECT_EQ(manager.Requests().at(0)["params"]["args"][0],
              "a\xEF\xBF\xBD"
              "b");
}

struct ReplyCase {
    const char* what;
    Json result;
    std::uint32_t hr;
    std::string hrName;
    std::optional<Value> value;
};

TEST(ConnectionTest, InvokeResultsAreDecoded) {
    const ReplyCase cases[] = {
        {"no value", {{"hr", 0}, {"hrName", "S_OK"}}, 0, "S_OK", std::nullopt},
        {"a number",
         {{"hr", 0}, {"hrName", "S_OK"}, {"value", -12}},
         0,
         "S_OK",
         Value(std::int32_t{-12})},
        {"a failure with a value",
         {{"hr", 2147500037u}, {"hrName", "E_FAIL"}, {"value", -1}},
         0x80004005,
         "E_FAIL",
         Value(std::int32_t{-1})},
        {"a date",
         {{"hr", 0}, {"hrName", "S_OK"}, {"value", 40000.75}},
         0,
         "S_OK",
         Value(40000.75)},
        {"a number beyond 32 bits",
         {{"hr", 0}, {"hrName", "S_OK"}, {"value", 4294967296LL}},
         0,
         "S_OK",
         Value(4294967296.0)},
        {"a text",
         {{"hr", 0}, {"hrName", "S_OK"}, {"value", "ЕККР"}},
         0,
         "S_OK",
         Value(std::string("ЕККР"))},
        {"no hrName", {{"hr", 2147942487u}}, 0x80070057, "E_INVALIDARG", std::nullopt},
    };
    for (const ReplyCase& c : cases) {
        FakeManager manager([&](const Json& request) {
            return Response::Send(FakeManager::Result(request, c.result));
        });
        Connection connection(manager.Host(), Token());
        const Reply reply = connection.Invoke(1, "Member", {});
        EXPECT_EQ(reply.hr, c.hr) << c.what;
        EXPECT_EQ(reply.hrName, c.hrName) << c.what;
        EXPECT_EQ(reply.value, c.value) << c.what;
    }
}

// The manager refuses a request it cannot serve, and serves the next.
TEST(ConnectionTest, ATransportErrorIsThrownAndTheConnectionGoesOn) {
    int calls = 0;
    FakeManager manager([&](const Json& request) {
        if (++calls == 1) {
            return Response::Send(FakeManager::Failure(request["id"], -32601, "no member Fly"));
        }
        return FakeManager::Echo(request);
    });
    Connection connection(manager.Host(), Token());
    try {
        (void)connection.Invoke(1, "Fly", {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.GetKind(), Error::Kind::Rpc);
        EXPECT_EQ(e.Code(), -32601);
        EXPECT_STREQ(e.what(), "no member Fly");
    }
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_EQ(connection.Invoke(1, "GetPortNumber", {}).value, Value(std::int32_t{7}));
}

// --- what goes wrong on the way, and what the program is told

struct FailureCase {
    const char* what;
    FakeManager::Mode mode;
    FakeManager::Handler handler;
    Error::Kind expected;
    int code = 0;
};

Response Answer(const Json& request, const Json& message) {
    (void)request;
    return Response::Send(message);
}

std::vector<FailureCase> CallFailures() {
    return {
        {"the manager goes away in the middle of the call", FakeManager::Mode::Serve,
         [](const Json&) { return Response::Drop(); }, Error::Kind::Disconnected},
        {"no answer within the call time-out", FakeManager::Mode::Serve,
         [](const Json&) { return Response::Silent(); }, Error::Kind::Timeout},
        {"an answer that is not JSON", FakeManager::Mode::Serve,
         [](const Json&) { return Response::SendText("READY"); }, Error::Kind::Protocol},
        {"an answer that is not an object", FakeManager::Mode::Serve,
         [](const Json&) { return Response::SendText("[1]"); }, Error::Kind::Protocol},
        {"an answer to another request", FakeManager::Mode::Serve,
         [](const Json& r) {
             return Answer(r, {{"jsonrpc", "2.0"}, {"id", 99}, {"result", Json::object()}});
         },
         Error::Kind::Protocol},
        {"an error about no request", FakeManager::Mode::Serve,
         [](const Json& r) { return Answer(r, FakeManager::Failure(nullptr, -32700, "parse")); },
         Error::Kind::Protocol, -32700},
    };
}

// After each of these the connection is closed, so that a late answer cannot be taken for
// the answer to the next call; the next call says so at once.
TEST(ConnectionFailureTest, ACallThatCannotBeAnsweredEndsTheConnection) {
    for (const FailureCase& c : CallFailures()) {
        FakeManager manager(c.handler, c.mode);
        ConnectOptions options = Token();
        options.callTimeout = std::chrono::milliseconds(200);
        Connection connection(manager.Host(), options);
        try {
            (void)connection.Invoke(1, "GetPortNumber", {});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.GetKind(), c.expected) << c.what << ": " << e.what();
            EXPECT_EQ(e.Code(), c.code) << c.what;
        }
        EXPECT_FALSE(connection.IsOpen()) << c.what;
        try {
            (void)connection.Invoke(1, "GetPortNumber", {});
            ADD_FAILURE() << c.what << ": a call on a closed connection";
        } catch (const Error& e) {
            EXPECT_EQ(e.GetKind(), Error::Kind::Disconnected) << c.what;
        }
        EXPECT_TRUE(manager.WaitForDisconnect()) << c.what;
    }
}

Error::Kind CallFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.GetKind();
    }
    return Error::Kind::Usage;  // no failure: never what a case below expects
}

// The answer to a call that timed out arrives after all; a call still waiting for its turn
// and the next call fail with Disconnected, and neither is given that answer.
TEST(ConnectionFailureTest, ALateAnswerIsNeverTakenForALaterCall) {
    std::promise<void> asked;
    std::promise<void> gaveUp;
    std::shared_future<void> late = gaveUp.get_future().share();
    FakeManager manager([&asked, late](const Json& request) {
        if (request["params"].value("member", "") != "GetCheckSum") {
            return FakeManager::Echo(request);
        }
        asked.set_value();
        late.wait_for(std::chrono::seconds(10));
        return Response::Send(
            FakeManager::Result(request, {{"hr", 0}, {"hrName", "S_OK"}, {"value", 1111}}));
    });
    ConnectOptions options = Token();
    options.callTimeout = std::chrono::milliseconds(300);
    Connection connection(manager.Host(), options);

    Error::Kind first = Error::Kind::Usage;
    std::thread slow(
        [&] { first = CallFailure([&] { (void)connection.Invoke(1, "GetCheckSum", {}); }); });
    ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Error::Kind waiting = Error::Kind::Usage;
    std::thread queued(
        [&] { waiting = CallFailure([&] { (void)connection.Invoke(1, "GetPortNumber", {}); }); });
    slow.join();
    queued.join();
    gaveUp.set_value();

    EXPECT_EQ(first, Error::Kind::Timeout);
    EXPECT_EQ(waiting, Error::Kind::Disconnected);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(CallFailure([&] { (void)connection.Invoke(1, "GetCheckSum", {}); }),
              Error::Kind::Disconnected);
    EXPECT_TRUE(manager.WaitForDisconnect());
}

// Arguments refused by the manager (-32602) or by the library before sending: the call
// fails, the connection goes on.
TEST(ConnectionFailureTest, RejectedArgumentsFailTheCallAlone) {
    FakeManager manager([](const Json& request) {
        if (request["params"].value("member", "") == "Feed") {
            return Response::Send(FakeManager::Failure(request["id"], -32602, "Feed takes a long"));
        }
        return FakeManager::Echo(request);
    });
    Connection connection(manager.Host(), Token());
    try {
        (void)connection.Invoke(1, "Feed", {std::string("five")});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.GetKind(), Error::Kind::ArgumentRejected);
        EXPECT_EQ(e.Code(), -32602);
        EXPECT_STREQ(e.what(), "Feed takes a long");
    }
    for (const double date : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        try {
            (void)connection.Invoke(1, "PeriodicalFiscalReportDate", {40000.0, date});
            ADD_FAILURE() << date << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.GetKind(), Error::Kind::ArgumentRejected) << date;
            EXPECT_EQ(e.Code(), 0) << date;
        }
    }
    EXPECT_EQ(manager.Requests().size(), 1u) << "a date that is not a number was sent";
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_TRUE(connection.Invoke(1, "GetPortNumber", {}).Ok());
}

struct VersionCase {
    std::optional<std::string> reported;
    bool accepted;
};

// The manager's version, from the describe asked at connect: at least the library's
// minimum, compared as numbers; anything else is refused with both versions named.
TEST(ConnectionFailureTest, AManagerOlderThanTheMinimumIsRefusedAtConnect) {
    const VersionCase cases[] = {
        {std::nullopt, false}, {"1.0.9", false},    {"0.9.12", false}, {"1.1", false},
        {"unknown", false},    {"1.1.0", true},     {"1.1.7", true},   {"1.10.0", true},
        {"2.0.0", true},       {"1.1.0-rc1", true},
    };
    for (const VersionCase& c : cases) {
        const std::string shown = c.reported.value_or("none");
        FakeManager manager;
        manager.ReportVersion(c.reported);
        try {
            Connection connection(manager.Host(), Token());
            EXPECT_TRUE(c.accepted) << shown << " was taken";
        } catch (const Error& e) {
            EXPECT_FALSE(c.accepted) << shown << ": " << e.what();
            EXPECT_EQ(e.GetKind(), Error::Kind::Connect) << shown;
            EXPECT_EQ(std::string(e.what()),
                      "KV5ManagerPlus at ws://" + manager.Host() +
                          "/ is older than 1.1.0, which this client needs (it reports " + shown +
                          ")");
            EXPECT_TRUE(manager.WaitForDisconnect()) << shown;
        }
        EXPECT_TRUE(manager.Requests().empty()) << shown << ": more than the version was asked";
    }
}

Error::Kind ConnectFailure(const std::string& host, const ConnectOptions& options) {
    try {
        Connection connection(host, options);
    } catch (const Error& e) {
        return e.GetKind();
    }
    ADD_FAILURE() << "connected to " << host;
    return Error::Kind::Usage;
}

// A port nobody listens on: one the kernel gave a socket that is closed again.
std::string DeadHost() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

TEST(ConnectionFailureTest, AManagerThatCannotBeReachedIsReportedAtConnect) {
    ConnectOptions options = Token();
    options.connectTimeout = std::chrono::milliseconds(200);
    EXPECT_EQ(ConnectFailure(DeadHost(), options), Error::Kind::Connect);
    {
        FakeManager refusing(FakeManager::Echo, FakeManager::Mode::RefuseUpgrade);
        EXPECT_EQ(ConnectFailure(refusing.Host(), options), Error::Kind::NotAuthorised);
    }
    {
        // As the manager does with a wrong token: the socket opens, then one -32002 and a
        // close, which the version asked at connect meets.
        FakeManager refusing(FakeManager::Echo, FakeManager::Mode::RefuseTokenOnOpen);
        EXPECT_EQ(ConnectFailure(refusing.Host(), options), Error::Kind::NotAuthorised);
    }
    {
        FakeManager mute(FakeManager::Echo, FakeManager::Mode::NeverUpgrade);
        EXPECT_EQ(ConnectFailure(mute.Host(), options), Error::Kind::Timeout);
        EXPECT_TRUE(mute.WaitForDisconnect());
    }
    EXPECT_EQ(ConnectFailure("wss://127.0.0.1:1",
                             [] {
                                 ConnectOptions o = Token();
                                 o.caFile = "/nonexistent/ca.pem";
                                 return o;
                             }()),
              Error::Kind::Usage);
}

// Speaking TLS to a plain WebSocket server fails the handshake, within the bound.
TEST(ConnectionFailureTest, TlsToAPlainServerFailsTheHandshake) {
    FakeManager manager;
    ConnectOptions options = Token();
    options.connectTimeout = std::chrono::milliseconds(2000);
    const Error::Kind kind = ConnectFailure("wss://" + manager.Host(), options);
    EXPECT_TRUE(kind == Error::Kind::Connect || kind == Error::Kind::Timeout);
}

// A malformed result to a request of ours is refused, but the conversation is intact.
TEST(ConnectionFailureTest, AMalformedResultIsAProtocolError) {
    const Json results[] = {
        Json::object(),                          // no status
        {{"hr", -1}},                            // not an unsigned number
        {{"hr", 4294967296LL}},                  // beyond 32 bits
        {{"hr", "0"}},                           // a text
        {{"hr", 0}, {"value", Json::object()}},  // a value of no member's type
        {{"hr", 0}, {"value", {1, 2}}},
    };
    for (const Json& result : results) {
        FakeManager manager([&](const Json& request) {
            return Response::Send(FakeManager::Result(request, result));
        });
        Connection connection(manager.Host(), Token());
        try {
            (void)connection.Invoke(1, "GetPortNumber", {});
            ADD_FAILURE() << result.dump();
        } catch (const Error& e) {
            EXPECT_EQ(e.GetKind(), Error::Kind::Protocol) << result.dump();
        }
    }
}

// Another local account, listening where a client might take it for this user's manager,
// must never be shown the local token: the manager is a stand-in of this process on
// 127.0.0.1, the other account a child that became nobody.
class ForeignListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another account is simulated by changing uid, which needs root";
        }
    }

    // What `host` brings: the error's kind and text. No manager is started from a test, and
    // no [RemoteHosts] is configured.
    std::pair<Error::Kind, std::string> Refusal(const std::string& host) {
        ConnectOptions options;
        options.startManager = false;
        options.configFile = runtime_.PathOf("none.conf");
        options.connectTimeout = std::chrono::milliseconds(2000);
        try {
            Connection connection(host, options);
        } catch (const Error& e) {
            return {e.GetKind(), e.what()};
        }
        ADD_FAILURE() << host << " was taken for this user's manager";
        return {Error::Kind::Usage, ""};
    }

    static void ExpectNothingArrived(kv5::test::ForeignListener& attacker) {
        const std::string received = attacker.AllReceived();
        EXPECT_EQ(received.find("Authorization"), std::string::npos) << received;
        EXPECT_EQ(received.find(kToken), std::string::npos) << received;
        EXPECT_EQ(received, "");
    }

    static constexpr const char* kToken = "the-live-local-token";
    kv5::test::TempFolder runtime_{"kv5-client-foreign"};
    kv5::test::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.Path()};
    kv5::test::ScopedEnv nothingRegistered_{"XDG_DATA_HOME", runtime_.Path()};
    const std::string folder_ = runtime_.PathOf("KV5Manager");
};

// The manager listens on 127.0.0.1:PORT only; another account takes [::1]:PORT.
TEST_F(ForeignListenerTest, AnotherLoopbackAddressOnTheManagersPortGetsNoToken) {
    FakeManager manager;
    kv5::test::ForeignListener attacker("::1", manager.Port());
    ASSERT_TRUE(attacker.Ok()) << attacker.Error();
    const kv5::test::ManagerFiles files(folder_, kToken, {"ws://" + manager.Host() + "/"});

    const std::string port = std::to_string(manager.Port());
    for (const std::string& host :
         {"[::1]:" + port, "ws://[::1]:" + port + "/", std::string("::1")}) {
        const auto [kind, text] = Refusal(host);
        EXPECT_EQ(kind, Error::Kind::NoToken) << host << ": " << text;
    }
    ExpectNothingArrived(attacker);
    // The names of the local manager reach the advertised address, not ::1.
    Connection local("localhost", {});
    EXPECT_EQ(local.Where().host, "127.0.0.1");
    EXPECT_EQ(manager.Authorizations(), std::vector<std::string>{std::string("Bearer ") + kToken});
    ExpectNothingArrived(attacker);
}

// Even an address the manager advertises is shown the token only when its listener is ours.
TEST_F(ForeignListenerTest, AnAdvertisedAddressHeldByAnotherAccountGetsNoToken) {
    FakeManager manager;
    kv5::test::ForeignListener attacker("::1", manager.Port());
    ASSERT_TRUE(attacker.Ok()) << attacker.Error();
    const std::string port = std::to_string(manager.Port());
    const kv5::test::ManagerFiles files(
        folder_, kToken, {"ws://" + manager.Host() + "/", "ws://[::1]:" + port + "/"});
    const auto [kind, text] = Refusal("[::1]:" + port);
    EXPECT_EQ(kind, Error::Kind::Untrusted) << text;
    EXPECT_NE(text.find("belongs to uid 65534, not to this user's KV5 manager"), std::string::npos)
        << text;
    ExpectNothingArrived(attacker);
}

// The manager has ended, leaving its files; another account took its port.
TEST_F(ForeignListenerTest, StaleFilesAndAForeignListenerOnTheAdvertisedPortGetNothing) {
    kv5::test::ForeignListener attacker("127.0.0.1", 0);
    ASSERT_TRUE(attacker.Ok()) << attacker.Error();
    kv5::test::ManagerFiles files(folder_, kToken,
                                  {"ws://127.0.0.1:" + std::to_string(attacker.Port()) + "/"});
    {
        // Our lock is held, but what listens is not ours.
        const auto [kind, text] = Refusal("");
        EXPECT_EQ(kind, Error::Kind::Untrusted) << text;
    }
    files.ReleaseLock();
    for (const char* host : {"", "localhost", "127.0.0.1"}) {
        const auto [kind, text] = Refusal(host);
        EXPECT_EQ(kind, Error::Kind::NoToken) << host << ": " << text;
        EXPECT_NE(text.find("stale"), std::string::npos) << text;
    }
    ExpectNothingArrived(attacker);
}

}  // namespace
}  // namespace kv5::client
