#pragma once

#include <QString>
#include <QUrl>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_till.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace kv5::test {

// KV5ManagerPlus as a program with korvel-sim on COM1 and COM2, each simulator keeping its
// registers and open check in a state file of its own folder, so that it can be killed and
// started again on the same link as a register switched off and on. The manager's files
// and XDG folders are in a folder of its own; it too can be killed and started again.
class FaultRig {
public:
    static constexpr int kPorts = 2;

    FaultRig();
    ~FaultRig();
    FaultRig(const FaultRig&) = delete;
    FaultRig& operator=(const FaultRig&) = delete;

    // Empty when the manager started and named its address; else why not.
    std::string StartManager();
    // SIGKILL, and reaped: nothing of its own ending runs.
    void KillManager();
    // SIGTERM; its exit status, nothing when it did not end within the bound.
    std::optional<int> StopManager();
    ChildProcess& Manager() { return *manager_; }
    std::string ManagerErrors() const { return folder_.Read("manager.err"); }
    // A new client with a new object; the object is -1 when the manager refused it.
    FaultTill NewTill() const;
    // The manager serves a new client: it connects, gets an object and its port number.
    bool ManagerAnswers() const;
    // kv5ctl driving the manager on the port, as a till program of its own, its script on
    // its standard input.
    std::unique_ptr<ChildProcess> StartRemoteTill(int port) const;

    SimProcess& Sim(int port) { return *sims_[Index(port)]; }
    // Waits for every simulator to link its line; false with the reason on standard error.
    bool SimsReady();
    void KillSim(int port);
    // A new simulator on the same folder, link and state file; false when it did not start.
    bool RestartSim(int port);
    // One control command; its answer line.
    std::string Ask(int port, const std::string& command) const;
    std::map<std::string, long long> Registers(int port) const;

    // The port's protocol logs, all files.
    std::string PortLog(int port) const;
    // What the simulator heard, passwords aside, that the manager's protocol log does not
    // show it sent, in the same order.
    std::vector<std::string> HeardButNotLogged(int port) const;
    // How many of the port's engines ended (each writes its stop line last).
    int EnginesEnded(int port) const;

private:
    static std::size_t Index(int port) { return static_cast<std::size_t>(port - 1); }
    std::string RuntimeDir() const { return folder_.PathOf("run"); }
    void SetXdg(ChildProcess& process) const;

    TempFolder folder_{"kv5-faults"};
    std::array<std::unique_ptr<TempFolder>, kPorts> simFolders_;
    std::array<std::unique_ptr<SimProcess>, kPorts> sims_;
    std::unique_ptr<ChildProcess> manager_;
    QUrl url_;
    QString token_;
};

}  // namespace kv5::test
