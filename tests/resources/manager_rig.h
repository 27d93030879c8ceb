#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "kv5/client/connection.h"
#include "kv5/client/korvel5.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace kv5::test {

// KV5ManagerPlus as a program, its files in a folder of its own (configuration, XDG
// folders, protocol logs), with a korvel-sim on each of its ports COM1..COMn, and clients
// connected to it through libkv5client the way a till program connects.
class ManagerRig {
public:
    // A connected client holding one device object.
    struct Till {
        std::unique_ptr<client::Connection> connection;
        std::unique_ptr<client::Korvel5> object;
    };

    ManagerRig(int ports, bool saveToLog);
    ~ManagerRig();
    ManagerRig(const ManagerRig&) = delete;
    ManagerRig& operator=(const ManagerRig&) = delete;

    // False, with the reason on standard error, when a simulator or the manager did not start.
    bool Start(const std::string& managerPath);
    pid_t Pid() const { return pid_; }
    int Ports() const { return static_cast<int>(sims_.size()); }

    // Throws client::Error when the manager cannot be reached.
    Till Connect() const;
    // A till logged in on the port (1-based); false when the login failed.
    bool Init(Till& till, int port) const;

private:
    TempFolder folder_{"kv5-rig"};
    std::vector<std::unique_ptr<SimProcess>> sims_;
    std::unique_ptr<ChildProcess> manager_;
    bool saveToLog_;
    std::string url_;
    std::string token_;
    pid_t pid_ = -1;
};

}  // namespace kv5::test
