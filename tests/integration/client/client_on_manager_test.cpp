// libkv5client against the real KV5ManagerPlus, with korvel-sim on the manager's COM3: what
// a cash-register program written against the library meets.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "control_client.h"
#include "kv5/client/korvel5.h"
#include "kv5/client/version.h"
#include "manager_on_sim.h"
#include "member_table.h"
#include "sim_registers.h"
#include "test_certificate.h"
#include "wait_until.h"

namespace kv5::client {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kPassword = "0000000000";
// A login, or an engine's end with the line's pause.
constexpr auto kDeviceBound = 30s;

class ClientOnManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager_.Start()) << manager_.Errors(); }
    void TearDown() override {
        EXPECT_TRUE(manager_.Stop()) << "the manager did not end cleanly";
        // A sanitizer build of the manager reports what the clients' calls made it do wrong.
        EXPECT_EQ(manager_.Errors().find("Sanitizer"), std::string::npos);
        if (HasFailure()) {
            std::cerr << "manager's errors:\n" << manager_.Errors();
        }
    }

    static ConnectOptions Options() {
        ConnectOptions options;
        options.startManager = false;
        options.callTimeout = kDeviceBound;
        return options;
    }

    std::vector<std::string> Heard(const std::string& prefix) const {
        return manager_.Sim().HeardStartingWith(prefix);
    }

    test::ManagerOnSim manager_;
};

// What the library is for: a program drives a whole check with the typed class, found the
// local manager by its published address and token.
TEST_F(ClientOnManagerTest, AProgramDrivesAWholeCheck) {
    Connection connection("", Options());
    Korvel5 till(connection);
    EXPECT_EQ(till.GetPortNumber().value, -1);
    ASSERT_TRUE(till.Init(3, "Іванова", kPassword, 0, "Каса 1").Ok());
    EXPECT_EQ(till.GetPortNumber().value, 3);
    EXPECT_TRUE(till.OpenCheck("Відділ 1").Ok());
    const Result<std::int32_t> line = till.FiscalLine("«Сир»", 1500, 1000, 1, 1, 0, 0);
    EXPECT_TRUE(line.Ok());
    EXPECT_EQ(line.value, 1500);
    EXPECT_EQ(till.GetCheckSum().value, 1500);
    const Result<std::int32_t> closed = till.CloseCheck();
    EXPECT_TRUE(closed.Ok());
    EXPECT_EQ(closed.value, 1500);
    const Result<std::string> xml = till.GetCheckResultXML();
    ASSERT_TRUE(xml.Ok());
    EXPECT_EQ(xml.value->rfind("<?xml", 0), 0u) << *xml.value;
    // Nothing failed, so there is no error to read.
    const Result<std::string> error = till.GetLastErrorMessage();
    EXPECT_EQ(error.Name(), "E_FAIL");
    EXPECT_FALSE(error.value.has_value());
    EXPECT_TRUE(till.Done().Ok());
    EXPECT_EQ(till.GetPortNumber().value, 0);

    const std::vector<std::string> fisc = Heard("FISC");
    ASSERT_EQ(fisc.size(), 1u);
    // « and » are not in the device's code page: the manager sends its nearest, a '"'.
    EXPECT_EQ(fisc[0].rfind("FISC\"Сир\"", 0), 0u) << fisc[0];
    kv5sim::test::ControlClient control(manager_.Sim().ControlPath());
    EXPECT_EQ(kv5::test::SimRegisters(control)["sales"], 1500);
}

// A failed call carries the reason of that call, typed or by name; a success carries none.
TEST_F(ClientOnManagerTest, AFailedCallCarriesItsOwnReason) {
    Connection connection("", Options());
    Korvel5 till(connection);
    const Status early = till.OpenCheck("1");
    ASSERT_FALSE(early.Ok());
    ASSERT_TRUE(early.reason.has_value());
    EXPECT_EQ(early.reason->code, "NOTATTACHED");
    EXPECT_EQ(early.reason->source, "manager");
    EXPECT_FALSE(early.reason->message.empty());

    ASSERT_TRUE(till.Init(3, "Іванова", kPassword, 0, "Каса 1").Ok());
    EXPECT_FALSE(till.Feed(1).reason.has_value());
    kv5sim::test::ControlClient control(manager_.Sim().ControlPath());
    ASSERT_EQ(control.ask("next HARDPAPER").rfind("OK", 0), 0u);
    const Reply paper = connection.Invoke(till.Id(), "Feed", {std::int32_t{1}});
    EXPECT_FALSE(paper.Ok());
    ASSERT_TRUE(paper.reason.has_value());
    EXPECT_EQ(paper.reason->code, "HARDPAPER");
    EXPECT_EQ(paper.reason->source, "device");
}

// The client's typed class was generated from its own copy of the table: the manager it
// talks to must describe the same members, or the typed calls would miss.
TEST_F(ClientOnManagerTest, TheManagerDescribesTheTableTheClientWasBuiltFrom) {
    Connection connection("", Options());
    const Json itf = connection.Describe("KV5Manager.Korvel5");
    EXPECT_EQ(itf["interface"], "IKorvel5");
    Json members = Json::array();
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        Json params = Json::array();
        for (const ParamInfo& p : m.params) {
            params.push_back({{"name", p.name},
                              {"direction", p.out ? "out" : "in"},
                              {"truncate16", p.truncate16}});
        }
        members.push_back({{"dispid", m.dispid}, {"name", m.name}, {"params", params}});
    }
    Json described = Json::array();
    for (const Json& m : itf["members"]) {
        Json params = Json::array();
        for (const Json& p : m["params"]) {
            params.push_back({{"name", p["name"]},
                              {"direction", p["direction"]},
                              {"truncate16", p["truncate16"]}});
        }
        described.push_back({{"dispid", m["dispid"]}, {"name", m["name"]}, {"params", params}});
    }
    EXPECT_EQ(described, members);
}

Error::Kind FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.GetKind();
    }
    ADD_FAILURE() << "no error";
    return Error::Kind::Usage;
}

// The manager takes the socket, then refuses the token: the version asked at connect meets
// the refusal, so the program hears of it before it creates anything.
TEST_F(ClientOnManagerTest, AWrongTokenIsRefused) {
    ConnectOptions options = Options();
    options.token = std::string(64, '0');
    EXPECT_EQ(FailureOf([&] { Connection connection("", options); }), Error::Kind::NotAuthorised);
}

// This manager is recent enough for the library: its version is the project's.
TEST_F(ClientOnManagerTest, TheManagerReportsTheLibrarysVersion) {
    Connection connection("", Options());
    EXPECT_EQ(connection.Describe("KV5Manager.Korvel5")["version"], std::string(Version()));
    EXPECT_EQ(Version(), KV5CLIENT_VERSION);
}

TEST_F(ClientOnManagerTest, TransportRefusalsComeWithTheirCodes) {
    Connection connection("", Options());
    Korvel5 till(connection);
    struct Refusal {
        Error::Kind kind;
        int code;
        bool operator==(const Refusal&) const = default;
    };
    const auto refusal = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const Error& e) {
            return Refusal{e.GetKind(), e.Code()};
        }
        return Refusal{Error::Kind::Usage, 0};
    };
    EXPECT_EQ(refusal([&] { (void)till.Invoke("Fly", {}); }), (Refusal{Error::Kind::Rpc, -32601}));
    EXPECT_EQ(refusal([&] { (void)till.Invoke("Feed", {std::string("five")}); }),
              (Refusal{Error::Kind::ArgumentRejected, -32602}));
    EXPECT_EQ(refusal([&] { connection.Create("KV5Manager.Nothing"); }),
              (Refusal{Error::Kind::ArgumentRejected, -32602}));
    EXPECT_EQ(refusal([&] { (void)connection.Invoke(till.Id() + 100, "GetPortNumber", {}); }),
              (Refusal{Error::Kind::Rpc, -32001}));
    // None of them harmed the connection or the object.
    EXPECT_EQ(till.GetPortNumber().value, -1);
}

// The manager killed in the middle of a device call: the program hears of it at once, not
// after its call time-out.
TEST_F(ClientOnManagerTest, AManagerGoneMidCallEndsTheCallWithAClearError) {
    Connection connection("", Options());
    Korvel5 till(connection);
    ASSERT_TRUE(till.Init(3, "Іванова", kPassword, 0, "Каса 1").Ok());
    // The device sends nothing unasked, so this waits its whole time-out on the manager.
    auto call = std::async(std::launch::async, [&] {
        return FailureOf([&] { (void)till.LowGetNextPendingPrinterMessage(25000); });
    });
    manager_.Process().Signal(SIGKILL);
    // Reaped here, so that the end of the test does not take a manager still being killed
    // for one that will not stop.
    ASSERT_TRUE(manager_.Process().WaitExit(kv5::test::kPatience).has_value());
    ASSERT_EQ(call.wait_for(kv5::test::kPatience), std::future_status::ready);
    EXPECT_EQ(call.get(), Error::Kind::Disconnected);
    EXPECT_FALSE(connection.IsOpen());
}

// Ending the connection releases its objects as their release would: the port's last client
// is gone, its engine ends, and the next Init logs in afresh.
TEST_F(ClientOnManagerTest, AClosedConnectionLetsGoOfItsPort) {
    {
        Connection first("", Options());
        Korvel5 till(first);
        ASSERT_TRUE(till.Init(3, "Іванова", kPassword, 0, "Каса 1").Ok());
        first.Close();  // no Done, no release: the program just went away
    }
    ASSERT_TRUE(kv5::test::WaitUntil([&] { return manager_.EnginesEnded() == 1; }, kDeviceBound));
    Connection second("", Options());
    Korvel5 till(second);
    ASSERT_TRUE(till.Init(3, "Петренко", kPassword, 0, "Каса 2").Ok());
    EXPECT_EQ(Heard("UPAS").size(), 2u);
}

// A manager with a certificate speaks TLS; the client checks the certificate against what it
// trusts and against the host it named, and speaks to nobody it could not check.
TEST(ClientOverTlsTest, TheManagersCertificateIsChecked) {
    test::ManagerOnSim manager;
    ASSERT_TRUE(kv5::test::MakeTestCertificate(manager.Folder()));  // for 127.0.0.1 only
    const std::string cert = manager.Folder().PathOf("cert.pem");
    ASSERT_TRUE(manager.Start("CertificateFile=" + cert +
                              "\nKeyFile=" + manager.Folder().PathOf("key.pem") + "\n"))
        << manager.Errors();
    const std::string endpoint = manager.Folder().Read("run/KV5Manager/endpoint");
    ASSERT_EQ(endpoint.rfind("wss://127.0.0.1:", 0), 0u) << endpoint;
    const std::string port = endpoint.substr(16, endpoint.find('/', 16) - 16);

    ConnectOptions trusting;
    trusting.startManager = false;
    trusting.caFile = cert;
    {
        Connection connection("", trusting);  // the published wss:// address
        EXPECT_TRUE(connection.Where().tls);
        Korvel5 till(connection);
        EXPECT_EQ(till.GetPortNumber().value, -1);
    }
    ConnectOptions untrusting = trusting;
    untrusting.caFile.clear();
    const std::pair<std::string, ConnectOptions> refused[] = {
        {"wss://127.0.0.1:" + port, untrusting},  // a certificate nobody vouches for
        {"wss://localhost:" + port, trusting},    // issued for another name
        {"ws://127.0.0.1:" + port, trusting},     // no TLS: the manager will not talk
    };
    for (const auto& [host, options] : refused) {
        EXPECT_EQ(FailureOf([&] { Connection connection(host, options); }), Error::Kind::Connect)
            << host;
    }
    EXPECT_TRUE(manager.Stop());
}

// No manager runs, but one is registered: the first connection starts it, as the system's
// object activation would, and it ends by itself once its last object is gone.
TEST(ManagerActivationTest, TheRegisteredManagerIsStartedWhenNoneRuns) {
    test::ManagerOnSim folders;  // its folders and simulator, not its process
    const kv5::test::TempFolder& folder = folders.Folder();
    std::filesystem::create_directories(folder.PathOf("config/Zelmar (JSC)"));
    folder.Write("config/Zelmar (JSC)/KV5Manager.conf", folders.Settings());
    std::filesystem::create_directories(folder.PathOf("data/Zelmar (JSC)/KV5Manager"));
    folder.Write("data/Zelmar (JSC)/KV5Manager/classes.ini",
                 std::string("[KV5Manager.Korvel5]\nCLSID=") + classids::kKorvel5 +
                     "\nServer=" KV5_MANAGER_PATH "\n");
    kv5::test::ScopedEnv config("XDG_CONFIG_HOME", folder.PathOf("config"));
    kv5::test::ScopedEnv state("XDG_STATE_HOME", folder.PathOf("state"));
    const std::string token = folder.PathOf("run/KV5Manager/token");

    ConnectOptions options;
    options.connectTimeout = 10s;
    ConnectOptions without = options;
    without.startManager = false;
    EXPECT_EQ(FailureOf([&] { Connection nothing("", without); }), Error::Kind::NoToken);
    {
        Connection connection("", options);
        Korvel5 till(connection);
        EXPECT_EQ(till.GetPortNumber().value, -1);
    }
    EXPECT_TRUE(kv5::test::WaitUntil([&] { return !std::filesystem::exists(token); }, 15s))
        << "the started manager did not end after its last object";
}

}  // namespace
}  // namespace kv5::client
