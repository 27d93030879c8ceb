/*
 * Runs the manager program as a child process against simulated devices and gives tests clients
 * connected to it. Start waits for the simulators first, because the configuration it writes names
 * their links, then launches the child and collects its address, token and process id. Connect and
 * Pid read what Start stored, so Start has to return true before a client is made, and Init needs
 * a Till that came from Connect.
 */
#include "manager_rig.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>

#include "proc_stats.h"

namespace kv5::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartBound = 10s;
// The manager's own bound for its ports' ends, and a little more.
constexpr auto kEndBound = 35s;

}  // namespace

ManagerRig::ManagerRig(int ports, bool saveToLog) : saveToLog_(saveToLog) {
    for (int i = 0; i < ports; ++i) {
        sims_.push_back(std::make_unique<SimProcess>());
    }
}

// This body runs before the members are destroyed, so the simulators and the folder still exist
// while the manager shuts down.
ManagerRig::~ManagerRig() {
    if (manager_ != nullptr && manager_->Running()) {
        manager_->Signal(SIGTERM);
        manager_->WaitExit(kEndBound);
    }
}

bool ManagerRig::Start(const std::string& managerPath) {
    std::string config =
        "[CurrentConfig]\nSaveToLog=" + std::string(saveToLog_ ? "1" : "0") + "\n[Ports]\n";
    for (std::size_t i = 0; i < sims_.size(); ++i) {
        if (!sims_[i]->WaitReady()) {
            std::fprintf(stderr, "korvel-sim did not start: %s\n", sims_[i]->Errors().c_str());
            return false;
        }
        // Index 0 becomes COM1, which matches the 1-based port that Init takes.
        config += "COM" + std::to_string(i + 1) + "=" + sims_[i]->LinkPath() + "\n";
    }
    // Benchmarks call back to back, far above the request rate a till is allowed; the
    // limit stays on, too high to refuse any, so that its cost is counted.
    config += "[Automation]\nPort=0\nRequestRate=1000000\nRequestBurst=1000000\n";
    const std::string run = folder_.PathOf("run");
    ::mkdir(run.c_str(), 0700);
    manager_ = std::make_unique<ChildProcess>(
        managerPath, std::vector<std::string>{"--config", folder_.Write("kv5.conf", config)});
    manager_->SetEnv("XDG_RUNTIME_DIR", run)
        .SetEnv("XDG_STATE_HOME", folder_.PathOf("state"))
        .SetEnv("XDG_CONFIG_HOME", folder_.PathOf("config"))
        .SetEnv("XDG_DATA_HOME", folder_.PathOf("data"))
        .ErrorsTo(folder_.PathOf("manager.err"));
    manager_->Start();
    // The slash and newline end the address line. Waiting for both keeps the search below from
    // matching an address that has arrived only in part.
    if (!manager_->WaitForOutput("/\n", kStartBound)) {
        std::fprintf(stderr, "the manager did not start: %s\n%s\n", manager_->Out().c_str(),
                     folder_.Read("manager.err").c_str());
        return false;
    }
    std::smatch match;
    const std::string out = manager_->Out();
    if (!std::regex_search(out, match, std::regex("listening on (ws://\\S+)"))) {
        std::fprintf(stderr, "the manager named no address: %s\n", out.c_str());
        return false;
    }
    url_ = match[1];
    token_ = folder_.Read("run/KV5Manager/token");
    // A newline left on the end would be sent as part of the token.
    while (!token_.empty() && token_.back() == '\n') {
        token_.pop_back();
    }
    // The kernel cuts command names to 15 characters; this one has 14, so it compares whole.
    pid_ = ProcStats::ChildNamed("KV5ManagerPlus");
    return pid_ > 0 && !token_.empty();
}

ManagerRig::Till ManagerRig::Connect() const {
    client::ConnectOptions options;
    options.token = token_;
    options.startManager = false;
    Till till;
    till.connection = std::make_unique<client::Connection>(url_, options);
    till.object = std::make_unique<client::Korvel5>(*till.connection);
    return till;
}

bool ManagerRig::Init(Till& till, int port) const {
    return till.object->Init(port, "Іванова", "0000000000", 0, "kv5_bench").Ok();
}

}  // namespace kv5::test
