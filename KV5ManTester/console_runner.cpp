/*
 * Runs named scenarios one after another without a window and turns their outcome into an exit
 * status. RunConsole checks port, host, password file and all names first, then passes each name
 * to RunOne, which connects when a scenario needs an object and none is held. The scenarios share
 * that held object and report through one ConsoleSink, which prints and also remembers the first
 * timeout, the signal that stops the run.
 */
#include "console_runner.h"

#include <array>
#include <optional>
#include <ostream>
#include <string_view>

#include "com_status.h"
#include "port_validation.h"
#include "prompt_note.h"
#include "scenario_sink.h"
#include "tester_scenarios.h"

namespace kv5::tester {

namespace {

// Indexed by the numeric value of BoxKind, so the words must keep the enum's order and a new kind
// needs a word of its own.
constexpr std::array<std::string_view, 3> kBoxWords{"box", "info", "warning"};

// Refusals that are answers: the console says what they mean instead of the status.
struct PlainRefusal {
    std::string_view code;
    std::string_view meaning;
};
constexpr std::array<PlainRefusal, 1> kPlainRefusals{{
    {"NOERRORRECORDED", "no error recorded"},
}};

// Only the reason's code is compared; a result without a reason has no plain meaning and is
// printed by its status.
std::optional<std::string_view> PlainMeaning(const CallResult& result) {
    if (!result.reason) {
        return std::nullopt;
    }
    for (const PlainRefusal& row : kPlainRefusals) {
        if (row.code == result.reason->code) {
            return row.meaning;
        }
    }
    return std::nullopt;
}

class ConsoleSink : public ScenarioSink {
public:
    explicit ConsoleSink(std::ostream& out) : out_(out) {}

    void CallMade(std::string_view member, const CallResult& result) override {
        out_ << member << ": ";
        if (const auto meaning = PlainMeaning(result)) {
            out_ << *meaning;
        } else {
            // A refused call prints as "Init: E_FAIL: message (CODE)". Without a reason, a failed
            // call shows its detail, or the status description when detail is empty; a good one
            // shows just "S_OK".
            out_ << StatusName(result.hr);
            if (result.reason) {
                out_ << ": " << result.reason->message << " (" << result.reason->code << ')';
            } else if (!result.Ok()) {
                out_ << ": " << (result.detail.empty() ? DescribeStatus(result.hr) : result.detail);
            }
        }
        // Flushed at once, so the line is seen even while the next call waits for its answer.
        out_ << '\n' << std::flush;
        // Only the first timeout is kept, as it is the one that explains the end of the run.
        if (result.TimedOut() && !timedOut_) {
            timedOut_ = std::string(member) + ": " + result.detail;
        }
    }
    void ReplyReceived(const std::string& text) override { out_ << "< " << text << '\n'; }
    void Box(BoxKind kind, const std::string& text) override {
        out_ << '[' << kBoxWords[static_cast<std::size_t>(kind)] << "] " << text << '\n';
    }
    void PersonAsked(const PromptNote& note) override {
        out_ << (note.open ? "the manager asks the person at its screen: "
                           : "the person at the manager's screen has answered: ")
             << PromptWords(note) << '\n'
             << std::flush;
    }
    void Progress(int, int, const std::string& text) override {
        out_ << "-- " << text << '\n' << std::flush;
    }

    // The first call that got no answer in time, and why.
    const std::optional<std::string>& TimedOut() const { return timedOut_; }

private:
    std::ostream& out_;
    std::optional<std::string> timedOut_;
};

// Holds references to RunConsole's locals and command line, so it must not outlive that call.
struct Target {
    const ScenarioContext& context;
    HeldDevice& held;
    const std::string& host;
    std::int32_t port;
};

using ObjectScenario = bool (*)(const ScenarioContext&, DeviceObject&);

struct NamedScenario {
    std::string_view name;
    ObjectScenario onObject;  // null: the scenario makes its own objects
};

// This wrapper and the next two have exactly the ObjectScenario signature, which the pointers in
// kScenarios need.
bool PortNumber(const ScenarioContext& c, DeviceObject& o) {
    return ShowPortNumber(c, o);
}
bool Configuration(const ScenarioContext& c, DeviceObject& o) {
    return ShowConfiguration(c, o);
}
bool TestCheck(const ScenarioContext& c, DeviceObject& o) {
    return PrintTestCheck(c, o);
}

// Known accepts every name here, but RunOne runs only rows with a function from this table. A row
// with nullptr needs its own branch in RunOne, or it counts as failed.
constexpr std::array<NamedScenario, 6> kScenarios{{
    {"connect", nullptr},
    {"port", &PortNumber},
    {"config", &Configuration},
    {"test-check", &TestCheck},
    {"connect-print-disconnect", nullptr},
    {"on-off", nullptr},
}};

constexpr std::string_view kSendPrefix = "send:";

bool Held(const Target& t) {
    // Connects only when nothing is held. Callers dereference held.object after a true result, so
    // Connect must have filled it by then.
    return t.held.object != nullptr || Connect(t.context, t.held, t.host, t.port);
}

// Nothing when the name is none of ours.
std::optional<bool> RunOne(const Target& t, const std::string& name) {
    // Comparing from position 0 is fine for names shorter than the prefix: they just differ.
    // "send:ABC" sends "ABC", and "send:" alone sends an empty command.
    if (name.compare(0, kSendPrefix.size(), kSendPrefix) == 0) {
        return Held(t) && SendCommand(t.context, *t.held.object, name.substr(kSendPrefix.size()));
    }
    if (name == "connect") {
        return Connect(t.context, t.held, t.host, t.port);
    }
    if (name == "connect-print-disconnect") {
        return ConnectPrintDisconnect(t.context);
    }
    if (name == "on-off") {
        return OnOffTest(t.context, t.held, t.host, t.port);
    }
    for (const NamedScenario& scenario : kScenarios) {
        if (scenario.name == name && scenario.onObject != nullptr) {
            return Held(t) && scenario.onObject(t.context, *t.held.object);
        }
    }
    return std::nullopt;
}

bool Known(const std::string& name) {
    if (name.compare(0, kSendPrefix.size(), kSendPrefix) == 0) {
        return true;
    }
    for (const NamedScenario& scenario : kScenarios) {
        if (scenario.name == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

int RunConsole(const TesterCommandLine& line, TesterSettings settings, DeviceFactory& factory,
               std::ostream& out, std::ostream& err) {
    for (const auto& error : {PortError(line.port), HostError(line.host)}) {
        if (error) {
            err << "KV5ManTester: " << *error << '\n';
            return TesterCommandLine::kExitUsage;
        }
    }
    if (line.passwordFile && !settings.ReadPasswordFile(*line.passwordFile)) {
        err << "KV5ManTester: cannot read the password file " << *line.passwordFile << '\n';
        return TesterCommandLine::kExitUsage;
    }
    // All names are checked before the first one runs, so a misspelt last name cannot leave the
    // earlier scenarios already carried out on the register.
    for (const std::string& name : line.scenarios) {
        if (!Known(name)) {
            err << "KV5ManTester: unknown scenario " << name << '\n';
            return TesterCommandLine::kExitUsage;
        }
    }
    ConsoleSink sink(out);
    const ScenarioContext context{Flavour::Standalone, settings, factory, sink};
    // Declared after sink, so it is destroyed first and the device is released while the sink
    // still exists.
    HeldDevice held;
    const Target target{context, held, line.host, PortOf(line.port)};
    bool ok = true;
    for (const std::string& name : line.scenarios) {
        out << "== " << name << '\n';
        // RunOne stands left of && so that it runs even after an earlier failure; "ok &&
        // RunOne(...)" would skip the rest. One failure keeps ok false to the end.
        ok = RunOne(target, name).value_or(false) && ok;
        // The connection is gone with the call that timed out: nothing after it could run.
        if (sink.TimedOut()) {
            err << "KV5ManTester: gave up on " << *sink.TimedOut() << '\n';
            return TesterCommandLine::kExitTimedOut;
        }
    }
    return ok ? TesterCommandLine::kExitOk : TesterCommandLine::kExitFailed;
}

}  // namespace kv5::tester
