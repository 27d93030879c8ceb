#include "console_runner.h"

#include <array>
#include <ostream>
#include <string_view>

#include "com_status.h"
#include "port_validation.h"
#include "scenario_sink.h"
#include "tester_scenarios.h"

namespace kv5::tester {

namespace {

constexpr std::array<std::string_view, 3> kBoxWords{"box", "info", "warning"};

class ConsoleSink : public ScenarioSink {
public:
    explicit ConsoleSink(std::ostream& out) : out_(out) {}

    void CallMade(std::string_view member, const CallResult& result) override {
        out_ << member << ": " << StatusName(result.hr);
        if (!result.Ok()) {
            out_ << " (" << DescribeStatus(result.hr) << ')';
            if (!result.detail.empty()) {
                out_ << ' ' << result.detail;
            }
        }
        out_ << '\n' << std::flush;
    }
    void ReplyReceived(const std::string& text) override { out_ << "< " << text << '\n'; }
    void Box(BoxKind kind, const std::string& text) override {
        out_ << '[' << kBoxWords[static_cast<std::size_t>(kind)] << "] " << text << '\n';
    }

private:
    std::ostream& out_;
};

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

bool PortNumber(const ScenarioContext& c, DeviceObject& o) {
    return ShowPortNumber(c, o);
}
bool Configuration(const ScenarioContext& c, DeviceObject& o) {
    return ShowConfiguration(c, o);
}
bool TestCheck(const ScenarioContext& c, DeviceObject& o) {
    return PrintTestCheck(c, o);
}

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
    return t.held.object != nullptr || Connect(t.context, t.held, t.host, t.port);
}

// Nothing when the name is none of ours.
std::optional<bool> RunOne(const Target& t, const std::string& name) {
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
    for (const std::string& name : line.scenarios) {
        if (!Known(name)) {
            err << "KV5ManTester: unknown scenario " << name << '\n';
            return TesterCommandLine::kExitUsage;
        }
    }
    ConsoleSink sink(out);
    const ScenarioContext context{Flavour::Standalone, settings, factory, sink};
    HeldDevice held;
    const Target target{context, held, line.host, PortOf(line.port)};
    bool ok = true;
    for (const std::string& name : line.scenarios) {
        out << "== " << name << '\n';
        ok = RunOne(target, name).value_or(false) && ok;
    }
    return ok ? TesterCommandLine::kExitOk : TesterCommandLine::kExitFailed;
}

}  // namespace kv5::tester
