/*
 * Runs the manager and one simulator per port as child processes, and reads what the tests compare
 * from the simulators' control channels and the manager's log files. Construction creates the
 * simulators; SimsReady has to succeed before StartManager, which writes their link paths into the
 * manager's settings. StartManager then leaves the address and token that NewTill uses to connect.
 * Ports are counted from 1 in calls and from 0 in the arrays. Folders outlive the processes they
 * serve, so a killed simulator or manager can be started again on the same files.
 */
#include "fault_rig.h"

#include <signal.h>
#include <sys/stat.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control_client.h"
#include "engine_stops.h"
#include "sim_registers.h"

namespace kv5::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartBound = 10s;
constexpr std::string_view kSentPrefix = ">>> To Printer >>>";

// A file that cannot be opened gives an empty string, which StartManager then reports as a missing
// token.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Logins and mode switches carry passwords, which each log masks its own way.
bool CarriesPassword(const std::string& message) {
    return message.rfind("UPAS", 0) == 0 || message.rfind("SVSL", 0) == 0;
}

}  // namespace

// The runtime folder is made before any manager starts, open to its owner only, as XDG_RUNTIME_DIR
// requires.
FaultRig::FaultRig() {
    ::mkdir(RuntimeDir().c_str(), 0700);
    for (std::size_t i = 0; i < kPorts; ++i) {
        simFolders_[i] = std::make_unique<TempFolder>("kv5-faults-sim");
        sims_[i] = std::make_unique<SimProcess>(
            *simFolders_[i], std::vector<std::string>{"--state", simFolders_[i]->PathOf("state")});
    }
}

FaultRig::~FaultRig() {
    // A test may have killed the manager already. This runs before the members are destroyed, so
    // the manager ends while its simulators and folders still exist.
    if (manager_ != nullptr && manager_->Running()) {
        StopManager();
    }
}

bool FaultRig::SimsReady() {
    for (auto& sim : sims_) {
        if (!sim->WaitReady()) {
            std::fprintf(stderr, "korvel-sim did not start: %s\n", sim->Errors().c_str());
            return false;
        }
    }
    return true;
}

void FaultRig::SetXdg(ChildProcess& process) const {
    process.SetEnv("XDG_RUNTIME_DIR", RuntimeDir())
        .SetEnv("XDG_STATE_HOME", folder_.PathOf("state"))
        .SetEnv("XDG_CONFIG_HOME", folder_.PathOf("config"))
        .SetEnv("XDG_DATA_HOME", folder_.PathOf("data"));
}

std::string FaultRig::StartManager() {
    std::string config = "[CurrentConfig]\nSaveToLog=1\n[Ports]\n";
    for (std::size_t i = 0; i < kPorts; ++i) {
        config += "COM" + std::to_string(i + 1) + "=" + sims_[i]->LinkPath() + "\n";
    }
    config += "[Automation]\nPort=0\n";
    const std::string path = folder_.Write("kv5.conf", config);
    manager_ = std::make_unique<ChildProcess>(KV5_MANAGER_PATH,
                                              std::vector<std::string>{"--config", path});
    SetXdg(*manager_);
    manager_->ErrorsTo(folder_.PathOf("manager.err"));
    manager_->Start();
    // The slash and newline end the address line; waiting for both keeps the pattern below from
    // capturing half an address.
    if (!manager_->WaitForOutput("/\n", kStartBound)) {
        return "the manager did not start: " + manager_->Out() + "\n" + ManagerErrors();
    }
    const QRegularExpressionMatch match = QRegularExpression("listening on (ws://\\S+)")
                                              .match(QString::fromStdString(manager_->Out()));
    if (!match.hasMatch()) {
        return "the manager named no address: " + manager_->Out();
    }
    url_ = QUrl(match.captured(1));
    // Read anew at each start, so tills opened after a restart use the current manager's token.
    token_ = QString::fromStdString(ReadFile(RuntimeDir() + "/KV5Manager/token")).trimmed();
    return token_.size() == 64 ? "" : "no token";
}

void FaultRig::KillManager() {
    manager_->Signal(SIGKILL);
    manager_->WaitExit(kPatience);
}

std::optional<int> FaultRig::StopManager() {
    manager_->Signal(SIGTERM);
    return manager_->WaitExit(kDeviceBound);
}

FaultTill FaultRig::NewTill() const {
    FaultTill till{std::make_unique<WsTestClient>()};
    // When the connection fails the till is still returned, with its object left at -1.
    if (till.client->Open(url_, token_)) {
        till.object = till.client->Create();
    }
    return till;
}

bool FaultRig::ManagerAnswers() const {
    FaultTill till = NewTill();
    return till.object > 0 && till.Call("GetPortNumber", {}, kPatience).value("hr") == kOk;
}

std::unique_ptr<ChildProcess> FaultRig::StartRemoteTill(int port) const {
    // No token is passed as an argument; the child shares the manager's XDG folders, where the
    // token file is.
    auto till = std::make_unique<ChildProcess>(
        KV5CTL_PATH, std::vector<std::string>{"--host", url_.toString().toStdString(), "--port",
                                              std::to_string(port), "--json"});
    SetXdg(*till);
    till->Start();
    return till;
}

void FaultRig::KillSim(int port) {
    Sim(port).Signal(SIGKILL);
    Sim(port).WaitExit();
}

bool FaultRig::RestartSim(int port) {
    const std::size_t i = Index(port);
    // The old process object must go first: a plain assignment would build the new simulator
    // before destroying the old one, with both on the same folder.
    sims_[i].reset();
    sims_[i] = std::make_unique<SimProcess>(
        *simFolders_[i], std::vector<std::string>{"--state", simFolders_[i]->PathOf("state")});
    return sims_[i]->WaitReady();
}

std::string FaultRig::Ask(int port, const std::string& command) const {
    kv5sim::test::ControlClient control(sims_[Index(port)]->ControlPath());
    return control.ask(command);
}

std::map<std::string, long long> FaultRig::Registers(int port) const {
    kv5sim::test::ControlClient control(sims_[Index(port)]->ControlPath());
    return SimRegisters(control);
}

std::string FaultRig::PortLog(int port) const {
    const std::string dir = folder_.PathOf("state") + "/Zelmar JSC/KV5ManagerPlus";
    std::vector<std::string> files;
    // With the error code, a log folder that does not exist yet gives no files instead of an
    // exception.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        // The underscores on both sides keep port 1 from matching a name with "_12_".
        if (entry.path().filename().string().find("_" + std::to_string(port) + "_") !=
            std::string::npos) {
            files.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified, and HeardButNotLogged depends on the order of the text.
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::string& file : files) {
        text += ReadFile(file);
    }
    return text;
}

std::vector<std::string> FaultRig::HeardButNotLogged(int port) const {
    std::vector<std::string> sent;
    std::istringstream log(PortLog(port));
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find(kSentPrefix);
        if (at != std::string::npos) {
            sent.push_back(line.substr(at + kSentPrefix.size()));
        }
    }
    std::vector<std::string> missing;
    auto next = sent.begin();
    for (const std::string& heard : sims_[Index(port)]->Heard()) {
        // Skipped on the heard side only; the search below steps over the matching masked entries
        // in the sent list.
        if (CarriesPassword(heard)) {
            continue;
        }
        // Each sent entry is used once and the search only moves forward. With A, B, C sent and A,
        // C, B heard, C moves the position past B, so B is reported. A message not found leaves
        // the position alone, so later ones can still match.
        const auto found = std::find(next, sent.end(), heard);
        if (found == sent.end()) {
            missing.push_back(heard);
        } else {
            next = found + 1;
        }
    }
    return missing;
}

int FaultRig::EnginesEnded(int port) const {
    return test::EngineStops(PortLog(port));
}

}  // namespace kv5::test
