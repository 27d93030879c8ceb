// The legacy application object against korvel-sim: what a legacy client reads before and
// after Init, the folding of statuses into plain numbers and texts, and InitEx to a host
// nobody answers on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "automation_call.h"
#include "control_client.h"
#include "kv5_core.h"
#include "kv5_manager_dlg_auto_proxy.h"
#include "member_table.h"
#include "object_factory.h"
#include "recording_log.h"
#include "scripted_ui.h"
#include "sim_process.h"
#include "temp_folder.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using test::Args;
using Clock = std::chrono::steady_clock;

const MemberInfo& LegacyMember(std::string_view name) {
    const MemberInfo* m = MemberTable::Find(MemberTable::Application(), name);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

// A legacy member called as the transport calls it, waited for within the bound.
std::optional<InvokeResult> Ask(AutomationObject& object, std::string_view member, Args in,
                                std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    // The callback holds its own reference, so an answer that comes after the bound has run out
    // still writes to living storage.
    auto answer = std::make_shared<std::optional<InvokeResult>>();
    object.Invoke(LegacyMember(member), std::move(in),
                  [answer](InvokeResult r) { *answer = std::move(r); });
    // Results are handed over through this thread's event loop, so the wait has to run events;
    // simply blocking here would keep the answer from arriving.
    if (!test::RunEventsUntil([&] { return answer->has_value(); }, bound)) {
        return std::nullopt;
    }
    return *answer;
}

// The value of a legacy call, which always succeeds: its result is its value.
AutomationValue Value(AutomationObject& object, std::string_view member, Args in = {}) {
    const std::optional<InvokeResult> r = Ask(object, member, std::move(in));
    EXPECT_TRUE(r.has_value()) << member << " was not answered";
    if (!r) {
        return std::monostate{};
    }
    EXPECT_EQ(r->hr, hresult::kOk) << member;
    // An answer without a value becomes monostate, which the type checks in Number and Text then
    // report.
    return r->value.value_or(std::monostate{});
}
// The type check records a failure even where the caller's comparison would accept -100000, as a
// test for a negative total does.
std::int32_t Number(AutomationObject& object, std::string_view member, Args in = {}) {
    const AutomationValue v = Value(object, member, std::move(in));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(v)) << member;
    return std::holds_alternative<std::int32_t>(v) ? std::get<std::int32_t>(v) : -100000;
}
// The code of the reason a legacy call's answer carries; empty when it carries none.
std::string ReasonCode(AutomationObject& object, std::string_view member, Args in = {}) {
    // Goes through Ask because Value drops the reason. This is a call of its own: a test that
    // checks both the number and the reason runs the member twice.
    const std::optional<InvokeResult> r = Ask(object, member, std::move(in));
    EXPECT_TRUE(r.has_value()) << member << " was not answered";
    return r && r->reason ? r->reason->code : std::string();
}
// The fallback differs from an empty text, which is a proper answer of several members.
std::string Text(AutomationObject& object, std::string_view member, Args in = {}) {
    const AutomationValue v = Value(object, member, std::move(in));
    EXPECT_TRUE(std::holds_alternative<std::string>(v)) << member;
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<none>";
}

// The closing text is the client name that the port's connection list shows, so tests find the
// attached object there as "Legacy".
Args InitArgs(std::int32_t port, std::int32_t showStatusDialogs = 0) {
    return {port, std::string("Іванова"), std::string("0000000000"), showStatusDialogs,
            std::string("Legacy")};
}
// InitEx takes the arguments of Init with the host added at the end.
Args InitExArgs(std::int32_t port, const std::string& host, std::int32_t showStatusDialogs) {
    Args args = InitArgs(port, showStatusDialogs);
    args.push_back(host);
    return args;
}

// Legacy objects here drive real engines, with COM3 linked to a simulated register. Boxes of the
// engines and boxes of the legacy object go to separate scripted windows, so a test on boxes sees
// just what the legacy object itself shows.
class LegacyProxySimTest : public ::testing::Test {
protected:
    // The configuration file is written while the factory is being built, which works because
    // folder is declared, and so constructed, earlier. It gives tokens to two hosts; a host
    // missing from it is refused before any connection matters.
    LegacyProxySimTest()
        : factory(
              [this](int port) {
                  EngineSettings s = test::QuietSettings();
                  s.ports[3] = sim3.LinkPath();
                  s.timings.reply = 2000;
                  return std::make_unique<CKV5Core>(s, port, &engineUi, &log);
              },
              &boxes,
              folder.Write("kv5.conf",
                           "[RemoteHosts]\n127.0.0.1:1=token1\nno-such-host.invalid=token2\n")) {}
    // An assertion, so that no test goes on to an Init that fails merely because the simulator is
    // not up.
    void SetUp() override { ASSERT_TRUE(sim3.WaitReady()); }

    std::unique_ptr<AutomationObject> Legacy() { return factory.Create("KV5Manager.Application"); }
    // Gives one name for each attached client, with duplicates kept: an attachment that was not
    // released shows as a second "Legacy".
    std::vector<std::string> Clients() {
        std::vector<ConnectionRow> rows;
        factory.Ports().FillConnectionList(rows);
        std::vector<std::string> clients;
        for (const ConnectionRow& r : rows) {
            clients.push_back(r.client);
        }
        return clients;
    }
    // Returns the texts shown since the fixture was built, oldest first. A test that loops has to
    // cut off those of its earlier rounds.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const ScriptedUi::Shown& b : boxes.Boxes()) {
            texts.push_back(b.text);
        }
        return texts;
    }

    // Declared first, since the factory's objects need the application's event loop to hand over
    // results. The factory stands last: its engines use the simulator, the log and the windows, so
    // it must be destroyed before them.
    QCoreApplication& app = test::ObjectTestApp();
    test::TempFolder folder{"kv5-legacy"};
    test::SimProcess sim3;
    test::RecordingLog log;
    ScriptedUi engineUi;
    ScriptedUi boxes;
    ObjectFactory factory;
};

// Every member answers a client that has not called Init, with S_OK and a value of its type:
// 0, an empty text, -1 for the key position, "HIDDEN" for the passwords.
TEST_F(LegacyProxySimTest, BeforeInitEveryMemberAnswersZeroEmptyOrMinusOne) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    // Walks the member table itself, so a member added there is checked without a change here, and
    // one with a different resting value has to be added to the choice below.
    for (const MemberInfo& m : MemberTable::Application().members) {
        if (m.name == "Init" || m.name == "InitEx") {
            continue;
        }
        Args in;
        // Fills the input parameters by type: "x" for a text, 45000.0 for a double and 10 for the
        // rest. Without a device object the values do not affect the answer.
        for (std::size_t i = 0; i < MemberTable::InCount(m); ++i) {
            in.push_back(m.params[i].type == ValueType::Text     ? AutomationValue(std::string("x"))
                         : m.params[i].type == ValueType::Double ? AutomationValue(45000.0)
                                                                 : AutomationValue(10));
        }
        const AutomationValue v = Value(*legacy, m.name, in);
        // The last parameter is the one that carries the result, so its type decides between an
        // empty text and 0.
        const bool text = m.params.back().type == ValueType::Text;
        // The exceptions are tried before the general rule: a password member is a text too and
        // would otherwise be expected to be empty.
        const AutomationValue expected = m.name == "GetPrinterKeyPosition" ? AutomationValue(-1)
                                         : m.name.ends_with("ModePassword")
                                             ? AutomationValue(std::string("HIDDEN"))
                                         : text ? AutomationValue(std::string())
                                                : AutomationValue(0);
        EXPECT_EQ(v, expected) << m.name;
        if (m.kind == MemberKind::Property) {
            // Passing one argument to a property writes it, passing none reads it.
            const std::optional<InvokeResult> put = Ask(*legacy, m.name, {in.empty() ? 1 : 0});
            ASSERT_TRUE(put.has_value());
            EXPECT_EQ(put->hr, hresult::kOk) << "writing " << m.name << " does nothing";
        }
    }
    // Neither the reads nor the writes may have attached the object to a port or shown a box.
    EXPECT_TRUE(Clients().empty());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LegacyProxySimTest, InitTwiceReleasesTheFirstObjectAndDoneAnswersOneThenZero) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    EXPECT_EQ(Number(*legacy, "Init", InitArgs(3)), 1);
    EXPECT_EQ(Clients(), std::vector<std::string>{"Legacy"});
    // No Done comes between: a second Init replaces the device object. If the first were kept, the
    // list would hold "Legacy" twice.
    EXPECT_EQ(Number(*legacy, "Init", InitArgs(3)), 1);
    EXPECT_EQ(Clients(), std::vector<std::string>{"Legacy"}) << "the first object was released";
    EXPECT_EQ(Number(*legacy, "GetPortNumber"), 3);
    EXPECT_FALSE(Text(*legacy, "GetPrinterSerialNumber").empty());
    // Once attached, the position comes from the device, so -1 must no longer appear.
    EXPECT_GE(Number(*legacy, "GetPrinterKeyPosition"), 0);

    EXPECT_EQ(Number(*legacy, "Done"), 1);
    EXPECT_TRUE(Clients().empty());
    // The first Done let the device object go, so there is nothing left to release and the answer
    // is 0.
    EXPECT_EQ(Number(*legacy, "Done"), 0);
    EXPECT_EQ(Number(*legacy, "OpenCheck", {std::string("1")}), 0);
    EXPECT_EQ(ReasonCode(*legacy, "OpenCheck", {std::string("1")}), "NOTATTACHED")
        << "a 0 for want of a device object says so";
    EXPECT_EQ(ReasonCode(*legacy, "ReportModePassword"), "") << "a constant is no failure";
}

TEST_F(LegacyProxySimTest, InitOnAPortWithoutADeviceGivesZeroAndShowsNothing) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    // Port 0 is refused with INVALIDPORT. The 1 asks for status dialogs, which makes the empty box
    // list below mean something: InitEx with the same port and flag does show a box.
    EXPECT_EQ(Number(*legacy, "Init", InitArgs(0, 1)), 0);
    EXPECT_EQ(ReasonCode(*legacy, "Init", InitArgs(0, 1)), "INVALIDPORT");
    EXPECT_EQ(Number(*legacy, "GetPrinterKeyPosition"), -1);
    EXPECT_TRUE(boxes.Boxes().empty()) << "Init never shows a box of its own";
}

TEST_F(LegacyProxySimTest, PropertiesReadBackHiddenAndZeroAndReadOnlyWritesChangeNothing) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    ASSERT_EQ(Number(*legacy, "Init", InitArgs(3)), 1);
    for (const char* password :
         {"RegistrationModePassword", "ReportModePassword", "ProgrammingModePassword"}) {
        // The write is accepted, yet the text written never comes back: reading gives the constant
        // "HIDDEN".
        EXPECT_EQ(Ask(*legacy, password, {std::string("1234")})->hr, hresult::kOk);
        EXPECT_EQ(Text(*legacy, password), "HIDDEN") << password;
    }
    for (const char* flag : {"ShowStatusDialogs", "ShowErrorMessages"}) {
        EXPECT_EQ(Ask(*legacy, flag, {0})->hr, hresult::kOk);
        EXPECT_EQ(Number(*legacy, flag), 0) << flag;
    }

    EXPECT_EQ(Number(*legacy, "OpenCheck", {std::string("1")}), 1);
    // This is the check's one line, so its 200 is also the check's total. CheckSumm must read 200
    // both before and after 999 is written to it.
    EXPECT_EQ(Number(*legacy, "FiscalLine", {std::string("Пакет"), 1, 200, 0, 1, 0, 0}), 200);
    EXPECT_EQ(Number(*legacy, "CheckSumm"), 200);
    EXPECT_EQ(Ask(*legacy, "CheckSumm", {999})->hr, hresult::kOk);
    EXPECT_EQ(Number(*legacy, "CheckSumm"), 200) << "writing CheckSumm changes nothing";
    // Drops the open check, so the simulated register is not left in the middle of one.
    EXPECT_EQ(Number(*legacy, "AbortCheck"), 1);
}

TEST_F(LegacyProxySimTest, ARefusedLineGivesZeroAndAFailedCloseItsNegativeTotal) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    ASSERT_EQ(Number(*legacy, "Init", InitArgs(3)), 1);
    // Switched off after Init and before the refusals below, so that they do not bring up error
    // boxes.
    ASSERT_EQ(Ask(*legacy, "ShowErrorMessages", {0})->hr, hresult::kOk);
    kv5sim::test::ControlClient control(sim3.ControlPath());

    EXPECT_EQ(Number(*legacy, "OpenCheck", {std::string("1")}), 1);
    // Set after OpenCheck, because the refusal is used up by the next command sent. That makes it
    // hit the line below and leaves the line after that to go through.
    ASSERT_EQ(control.ask("next HARDPAPER").rfind("OK", 0), 0u);
    const std::optional<InvokeResult> refused =
        Ask(*legacy, "FiscalLine", {std::string("Хліб"), 1, 500, 0, 1, 0, 0});
    ASSERT_TRUE(refused.has_value());
    // The call itself succeeds: a legacy client sees the refusal as a plain 0, while the reason
    // travels beside the value.
    EXPECT_EQ(refused->value, AutomationValue(0));
    ASSERT_TRUE(refused->reason.has_value()) << "the refusal's reason goes with the 0";
    EXPECT_EQ(refused->reason->code, "HARDPAPER");
    EXPECT_EQ(refused->reason->source, ReasonSource::Device);
    EXPECT_EQ(Text(*legacy, "LastErrorCode"), "HARDPAPER");
    EXPECT_EQ(ReasonCode(*legacy, "FiscalLine", {std::string("Пакет"), 1, 200, 0, 1, 0, 0}), "")
        << "a line that went through carries no reason";

    // Tied to the COMP command rather than to whatever is sent next, so it takes effect at the
    // point where CloseCheck sends COMP.
    ASSERT_EQ(control.ask("reply COMP = HARDPAPER").rfind("OK", 0), 0u);
    // Unlike the refused line, a failed close is not folded into 0, so a client can tell it from a
    // check with a zero total.
    EXPECT_LT(Number(*legacy, "CloseCheck"), 0) << "the negative total is handed over as it is";
}

TEST_F(LegacyProxySimTest, TheNextMessageIsWaitedForThreeSecondsWhateverTheClientAsks) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    ASSERT_EQ(Number(*legacy, "Init", InitArgs(3)), 1);
    const Clock::time_point start = Clock::now();
    // The client asks for 10, and with no message pending the answer is an empty text once the
    // fixed wait is over.
    EXPECT_EQ(Text(*legacy, "LowGetNextPendingPrinterMessage", {10}), "");
    // The limit lies 100 ms under the three seconds to allow for timer tolerance. A shorter wait
    // taken from the client's 10 would fall far below it.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
}

// Ports nothing listens on, names that do not resolve, an address that is none and a host
// without a token: 0 within the connect bound, with both boxes naming the request's status
// when asked for, and silently when not.
TEST_F(LegacyProxySimTest, InitExToAHostNobodyAnswersOnGivesZeroWithItsBoxesWhenAsked) {
    // The status is the hexadecimal text that both boxes must carry, written without a prefix.
    struct Case {
        const char* host;
        const char* status;
    };
    const Case cases[] = {
        {"127.0.0.1:1", "800706ba"},
        {"no-such-host.invalid", "800706ba"},
        {"ws://", "80070057"},
        {"till-without-token", "80070005"},
        // A Windows computer name: the backslashes go, the token is the host's own.
        {"\\\\127.0.0.1:1", "800706ba"},
    };
    for (const Case& c : cases) {
        for (const std::int32_t show : {1, 0}) {
            // The boxes pile up over the rounds, so each looks only at what came after this count.
            // The first round starts at 0 and adds two; the second, with show 0, starts at 2, and
            // cutting off two must leave nothing.
            const std::size_t before = boxes.Boxes().size();
            const std::unique_ptr<AutomationObject> legacy = Legacy();
            // The 20 seconds are the upper limit on the whole connection attempt: no answer by
            // then gives nullopt and fails the test.
            const std::optional<InvokeResult> r =
                Ask(*legacy, "InitEx", InitExArgs(3, c.host, show), std::chrono::seconds(20));
            ASSERT_TRUE(r.has_value()) << c.host;
            EXPECT_EQ(r->value, AutomationValue(0)) << c.host;
            std::vector<std::string> shown = BoxTexts();
            shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(before));
            if (show == 0) {
                EXPECT_TRUE(shown.empty()) << c.host;
                continue;
            }
            // Compares the whole list, so the order of the two boxes, their number and the closing
            // line breaks count as well.
            EXPECT_EQ(shown, (std::vector<std::string>{
                                 std::string("CoCreateInstanceEx failed: ") + c.status + "\n",
                                 std::string("Error connecting to KV5Manager server: ") + c.status +
                                     "\n"}))
                << c.host;
        }
    }
    EXPECT_TRUE(Clients().empty());
}

TEST_F(LegacyProxySimTest, InitExOnThisMachineIsALocalInitThatTellsOfItsFailure) {
    const std::unique_ptr<AutomationObject> legacy = Legacy();
    // An empty host means this machine, so InitEx attaches to the simulated COM3 directly and
    // needs no token.
    EXPECT_EQ(Number(*legacy, "InitEx", InitExArgs(3, "", 0)), 1);
    EXPECT_EQ(Clients(), std::vector<std::string>{"Legacy"});
    // Called on the object that is still attached: the failed attempt also gives up the earlier
    // attachment, which is why the client list ends up empty.
    EXPECT_EQ(Number(*legacy, "InitEx", InitExArgs(0, "localhost", 1)), 0);
    // A local failure shows one box with a fixed text, not the pair with a status that a remote
    // one shows.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"m_iKorvel5->Init failed"});
    EXPECT_TRUE(Clients().empty());
}

// Legacy clients name computers as Windows did, "\\\\HOST"; this machine's own names so
// written are a local Init like the bare ones.
TEST_F(LegacyProxySimTest, InitExTakesAWindowsComputerNameOfThisMachine) {
    // Zeroed, and filled to one byte less than its size, so the name ends in a null even if
    // gethostname cuts it short.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    // In memory each begins with two backslashes. The last is nothing else, so removing them
    // leaves the empty host, which stands for this machine.
    for (const std::string& host : {std::string("\\\\localhost"), std::string("\\\\") + name,
                                    std::string("\\\\127.0.0.1"), std::string("\\\\")}) {
        const std::unique_ptr<AutomationObject> legacy = Legacy();
        EXPECT_EQ(Number(*legacy, "InitEx", InitExArgs(3, host, 1)), 1) << host;
        EXPECT_EQ(Clients(), std::vector<std::string>{"Legacy"}) << host;
        // Leaves the port before the next round, so that each round's list holds its own client
        // alone.
        EXPECT_EQ(Number(*legacy, "Done"), 1) << host;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Boxes of every port, each with the port whose window onto the person showed it.
class BoxesByPort {
public:
    struct Box {
        int port;
        std::string text;
    };

    // The windows made here keep a reference to this collector, so it has to outlive the factory
    // that owns them.
    CKV5PortManager::UiFactory Factory() {
        return [this](int port, const EngineSettings&) -> std::unique_ptr<EngineUi> {
            return std::make_unique<Window>(*this, port);
        };
    }
    // Returns a copy taken under the lock, so a test can walk it while an engine's thread adds
    // further boxes.
    std::vector<Box> Shown() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    class Window : public ScriptedUi {
    public:
        Window(BoxesByPort& boxes, int port) : boxes_(boxes), port_(port) {}
        UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                            bool systemModal) override {
            {
                // The block ends the lock before the scripted answer is fetched, so the base class
                // never runs while other windows or Shown wait for the mutex.
                std::lock_guard lock(boxes_.mutex_);
                boxes_.shown_.push_back({port_, std::string(text)});
            }
            return ScriptedUi::MessageBox(text, icon, buttons, systemModal);
        }

    private:
        BoxesByPort& boxes_;
        int port_;
    };

    // One mutex serves the windows of the different ports, since they append to the same list;
    // mutable, because Shown is const.
    mutable std::mutex mutex_;
    std::vector<Box> shown_;
};

// In the manager each port has windows of its own, whose caption names the port: InitEx's
// boxes are those of the port it was asked to attach to.
TEST(LegacyProxyBoxesTest, InitExBoxesAreAboutThePortItNames) {
    test::ObjectTestApp();
    test::TempFolder folder{"kv5-legacy-boxes"};
    const std::string config = folder.Write("kv5.conf", "[RemoteHosts]\n127.0.0.1:1=token1\n");
    // Declared before the factory, and so destroyed after it, because the factory's windows write
    // into it.
    BoxesByPort boxes;
    ObjectFactory factory(
        [&] {
            EngineSettings s = test::QuietSettings();
            // Port 7 leads to a path that does not exist, so a local Init on it fails at the
            // login.
            s.ports[7] = "/nonexistent/kv5-tests/tty7";
            s.configFile = config;
            return s;
        },
        boxes.Factory());
    struct Case {
        std::int32_t port;
        const char* host;
        std::int32_t show;
        std::vector<std::string> texts;  // the legacy object's own
    };
    // Each case has a port of its own, so a box shown through another case's window is noticed.
    // They cover a failed local Init, a failed remote one with boxes, and a failed remote one
    // asked to be silent.
    const Case cases[] = {
        {7, "localhost", 1, {"m_iKorvel5->Init failed"}},
        {5,
         "127.0.0.1:1",
         1,
         {"CoCreateInstanceEx failed: 800706ba\n",
          "Error connecting to KV5Manager server: 800706ba\n"}},
        {6, "127.0.0.1:1", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const std::size_t before = boxes.Shown().size();
        const std::unique_ptr<AutomationObject> legacy = factory.Create("KV5Manager.Application");
        const std::optional<InvokeResult> r =
            Ask(*legacy, "InitEx", InitExArgs(c.port, c.host, c.show), std::chrono::seconds(20));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->value, AutomationValue(0));
        std::vector<std::string> legacyTexts;
        const std::vector<BoxesByPort::Box> shown = boxes.Shown();
        // Each new box must belong to the port asked for, whoever showed it. Those whose text is
        // not the legacy object's, such as an engine's own message, are checked for the port and
        // then left out of the comparison.
        for (std::size_t i = before; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].port, c.port) << shown[i].text;
            const bool own =
                std::find(c.texts.begin(), c.texts.end(), shown[i].text) != c.texts.end();
            if (own) {
                legacyTexts.push_back(shown[i].text);
            }
        }
        // The texts were gathered in the order shown with repeats kept, so a box shown twice or
        // out of order fails here.
        EXPECT_EQ(legacyTexts, c.texts);
    }
}

// Letter case does not matter, but a port or a URL scheme makes even "localhost" a server to
// connect to: "localhost:18000" takes the remote path, "localhost" the local Init.
TEST(LegacyProxyTest, ThisMachineIsNamedWithoutAPort) {
    for (const char* host : {"", ".", "localhost", "127.0.0.1", "::1", "LOCALHOST"}) {
        EXPECT_TRUE(CKV5ManagerDlgAutoProxy::IsThisMachine(host)) << host;
    }
    for (const char* host : {"localhost:18000", "till2", "192.0.2.7", "wss://localhost/"}) {
        EXPECT_FALSE(CKV5ManagerDlgAutoProxy::IsThisMachine(host)) << host;
    }
}

}  // namespace
}  // namespace kv5
