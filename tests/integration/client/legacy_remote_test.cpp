// The legacy application object's InitEx with a host: a device object on a second manager
// (KV5ManagerPlus with korvel-sim, on its own port of this machine standing in for another
// host), and hosts that refuse, hold the connection without answering, or refuse the token.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control_client.h"
#include "event_loop.h"
#include "kv5/client/connection.h"
#include "kv5_manager_dlg_auto_proxy.h"
#include "manager_on_sim.h"
#include "member_table.h"
#include "object_factory.h"
#include "remote_activation.h"
#include "scripted_ui.h"
#include "temp_folder.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<AutomationValue>;
using Clock = std::chrono::steady_clock;

// Gives an empty string when the file is missing or empty, which SetUp's assertions on the host
// and the token rely on. The line end is dropped, so the result can go straight into an address or
// a settings line.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A port that takes connections into its backlog and never says a word.
class SilentListener {
public:
    // Nothing here ever calls accept: the kernel completes the handshake for a listening socket by
    // itself, so a client's connect succeeds and its wait begins only with the first answer it
    // expects.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads
        // it back into the same struct. If one of the three calls fails, port_ stays 0.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
            port_ = ntohs(a.sin_port);
        }
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Two managers' worth of code meet here: the remote one is a child process started by SetUp, while
// the legacy object lives in this process. A test first calls Legacy with the hosts it knows, then
// talks to the object through Ask or Value, which use legacy_ without checking it.
class LegacyRemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(remote_.Start()) << remote_.Errors();
        const std::string run = remote_.Folder().PathOf("run") + "/KV5Manager/";
        const std::string url = FirstLine(run + "endpoint");  // ws://127.0.0.1:PORT/
        host_ = url.substr(5, url.size() - 6);
        token_ = FirstLine(run + "token");
        ASSERT_FALSE(host_.empty());
        ASSERT_FALSE(token_.empty());
    }
    void TearDown() override {
        // The object goes before the factory that made it, and both before the remote manager is
        // stopped, so that the clean end checked below is that of a manager whose client has
        // already left.
        legacy_.reset();
        factory_.reset();
        EXPECT_TRUE(remote_.Stop()) << "the remote manager did not end cleanly";
        if (HasFailure()) {
            std::cerr << "remote manager's errors:\n" << remote_.Errors();
        }
    }

    // This manager's factory, whose [RemoteHosts] holds the given lines.
    AutomationObject& Legacy(const std::string& remoteHosts) {
        const std::string config = folder_.Write("kv5.conf", "[RemoteHosts]\n" + remoteHosts);
        factory_ = std::make_unique<ObjectFactory>([](int) { return nullptr; }, &boxes_, config);
        legacy_ = factory_->Create("KV5Manager.Application");
        return *legacy_;
    }

    // Runs the event loop until the answer is in, or gives nothing once `bound` has passed. The
    // callback shares ownership of the answer's place, so one that arrives after the time-out
    // still writes to live memory.
    std::optional<InvokeResult> Ask(std::string_view member, Args in,
                                    std::chrono::milliseconds bound = 30s) {
        const MemberInfo* m = MemberTable::Find(MemberTable::Application(), member);
        EXPECT_NE(m, nullptr) << member;
        auto answer = std::make_shared<std::optional<InvokeResult>>();
        legacy_->Invoke(*m, std::move(in), [answer](InvokeResult r) { *answer = std::move(r); });
        if (!test::PumpUntil([&] { return answer->has_value(); }, bound)) {
            return std::nullopt;
        }
        return *answer;
    }
    // For tests that need just the value: the reason is dropped, and an answer without a value
    // becomes an empty AutomationValue. A call left unanswered gives the same, but also fails the
    // test.
    AutomationValue Value(std::string_view member, Args in = {}) {
        const std::optional<InvokeResult> r = Ask(member, std::move(in));
        EXPECT_TRUE(r.has_value()) << member << " was not answered";
        return r && r->value ? *r->value : AutomationValue{};
    }

    // The leading 3 is the port number, matching the COM3 that the remote manager's settings tie
    // to its simulator.
    static Args InitEx(const std::string& host, std::int32_t show = 1) {
        return {3,    std::string("Іванова"), std::string("0000000000"),
                show, std::string("Legacy"),  host};
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const ScriptedUi::Shown& b : boxes_.Boxes()) {
            texts.push_back(b.text);
        }
        return texts;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // object and its factory are gone before the boxes, the settings folder and the application
    // they were set up with.
    QCoreApplication& app_ = test::TestApp();
    test::TempFolder folder_{"kv5-legacy-remote"};
    client::test::ManagerOnSim remote_;
    std::string host_;
    std::string token_;
    ScriptedUi boxes_;
    std::unique_ptr<ObjectFactory> factory_;
    std::unique_ptr<AutomationObject> legacy_;
};

TEST_F(LegacyRemoteTest, InitExDrivesTheRegisterOfTheManagerAtTheHost) {
    Legacy(host_ + "=" + token_ + "\n");
    ASSERT_EQ(Value("InitEx", InitEx(host_)), AutomationValue(1))
        << testing::PrintToString(Boxes());
    EXPECT_NE(Value("GetPrinterSerialNumber"), AutomationValue(std::string()));
    EXPECT_EQ(Value("OpenCheck", {std::string("1")}), AutomationValue(1));
    // One whole piece at 200 makes 200. The 0 after the price means a quantity in whole pieces;
    // with a 1 there it would be in thousandths.
    EXPECT_EQ(Value("FiscalLine", {std::string("Пакет"), 1, 200, 0, 1, 0, 0}),
              AutomationValue(200));
    EXPECT_EQ(Value("CheckSumm"), AutomationValue(200));
    // The property reads back as this fixed word, not as the password that InitEx was given.
    EXPECT_EQ(Value("RegistrationModePassword"), AutomationValue(std::string("HIDDEN")));
    EXPECT_EQ(Value("CloseCheck"), AutomationValue(200));
    // Looks at what the remote simulator itself heard, so the answers above cannot have come from
    // the local object alone.
    EXPECT_FALSE(remote_.Sim().HeardStartingWith("COMP").empty());
    // The other manager's reason crosses both managers with the device's code.
    kv5sim::test::ControlClient control(remote_.Sim().ControlPath());
    // Arms the simulator to fail its next command, so it has to come right before Feed. The
    // refused call is still answered: its value is 0 and the reason travels beside it.
    ASSERT_EQ(control.ask("next HARDPAPER").rfind("OK", 0), 0u);
    const std::optional<InvokeResult> refused = Ask("Feed", {1});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->value, AutomationValue(0));
    ASSERT_TRUE(refused->reason.has_value());
    EXPECT_EQ(refused->reason->code, "HARDPAPER");
    EXPECT_EQ(refused->reason->source, ReasonSource::Device);
    // The first Done lets go of the register; the second finds nothing to end and says so with 0.
    EXPECT_EQ(Value("Done"), AutomationValue(1));
    EXPECT_EQ(Value("Done"), AutomationValue(0));
    // This covers the refused Feed too: a device's error is told through the reason and puts up no
    // box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LegacyRemoteTest, AWrongTokenEndsInitExWithZeroAndTheAccessStatus) {
    Legacy(host_ + "=not-the-token\n");
    EXPECT_EQ(Value("InitEx", InitEx(host_)), AutomationValue(0));
    // 80070005 is the system's "access denied" status. One failure shows two boxes, first for
    // creating the object and then for the connection as a whole, and the order is part of the
    // check.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"CoCreateInstanceEx failed: 80070005\n",
                                        "Error connecting to KV5Manager server: 80070005\n"}));
}

// The connect bound holds against a peer that takes the connection and never answers.
TEST_F(LegacyRemoteTest, AHostThatNeverAnswersEndsInitExWithinTheConnectBound) {
    SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
    Legacy(host + "=token\n");
    const Clock::time_point start = Clock::now();
    // Waits 10 s past the bound while the check below allows 5 s, so an answer that is merely late
    // is told apart from one that never comes.
    const std::optional<InvokeResult> r =
        Ask("InitEx", InitEx(host), RemoteActivation::kConnectTimeout + 10s);
    ASSERT_TRUE(r.has_value()) << "InitEx hung beyond its bound";
    EXPECT_EQ(r->value, AutomationValue(0));
    EXPECT_LT(Clock::now() - start, RemoteActivation::kConnectTimeout + 5s);
    // The same pair of boxes as for a refused token, here with 800705b4, the system's time-out
    // status.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"CoCreateInstanceEx failed: 800705b4\n",
                                        "Error connecting to KV5Manager server: 800705b4\n"}));
}

// A client that goes while its InitEx waits for the other host: the main thread does not
// wait with it, and the call is over by the end of the manager.
TEST_F(LegacyRemoteTest, AClientGoneDuringInitExDoesNotHoldUpTheMainThread) {
    SilentListener silent;
    const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
    Legacy(host + "=token\n");
    const MemberInfo* initEx = MemberTable::Find(MemberTable::Application(), "InitEx");
    auto answered = std::make_shared<bool>(false);
    legacy_->Invoke(*initEx, InitEx(host), [answered](InvokeResult) { *answered = true; });
    // Taken after Invoke, so the one second covers only the object's destruction, while the
    // attempt to connect is still pending.
    const Clock::time_point start = Clock::now();
    legacy_.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    factory_.reset();  // joins the strand once its connection attempt has given up
    EXPECT_LT(Clock::now() - start, RemoteActivation::kConnectTimeout + 5s);
}

// Legacy clients and kv5ctl --legacy find the interface's members by asking the manager.
TEST_F(LegacyRemoteTest, TheManagerDescribesTheLegacyInterface) {
    client::ConnectOptions options;
    options.token = token_;
    // Keeps the library from starting a manager of its own, so the answer can come only from the
    // one already running at host_.
    options.startManager = false;
    client::Connection connection(host_, options);
    const nlohmann::json described = connection.Describe("KV5Manager.Application");
    EXPECT_EQ(described.value("interface", ""), "IKV5Manager");
    // Must hold before the members are picked by index below. Those indexes count from zero: 64 is
    // the 65th member described.
    ASSERT_EQ(described["members"].size(), 91u);
    int properties = 0;
    for (const nlohmann::json& m : described["members"]) {
        properties += m.value("kind", "") == "property" ? 1 : 0;
    }
    EXPECT_EQ(properties, 12);
    EXPECT_EQ(described["members"][64].value("name", ""), "InitEx");
    EXPECT_EQ(described["members"][16]["params"][0].value("name", ""), "GoodName");
}

}  // namespace
}  // namespace kv5
