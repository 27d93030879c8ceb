#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scoped_env.h"
#include "sim_process.h"
#include "temp_folder.h"

namespace kv5::client::test {

// KV5ManagerPlus started as a child process with korvel-sim on its COM3, everything it
// keeps in a scratch folder, listening on a port of the kernel's choosing. This process
// takes the same runtime folder, so that a client finds the manager, its address and its
// token as a program of the same user would; and an empty data folder in place of the
// user's and the system's, so that no manager registered on this machine is ever started
// from a test.
class ManagerOnSim {
public:
    ManagerOnSim()
        : runtime_("XDG_RUNTIME_DIR", folder_.PathOf("run")),
          data_("XDG_DATA_HOME", folder_.PathOf("data")),
          dataDirs_("XDG_DATA_DIRS", folder_.PathOf("data")) {
        ::mkdir(folder_.PathOf("run").c_str(), 0700);
    }
    ~ManagerOnSim() { Stop(); }
    ManagerOnSim(const ManagerOnSim&) = delete;
    ManagerOnSim& operator=(const ManagerOnSim&) = delete;

    // The settings a manager of this folder runs with; `automation` adds to its [Automation].
    std::string Settings(const std::string& automation = "") const {
        return "[CurrentConfig]\nSaveToLog=1\n[Ports]\nCOM3=" + sim_.LinkPath() +
               "\n[Automation]\nPort=0\n" + automation;
    }

    // False when the simulator or the manager did not come up within the bound.
    bool Start(const std::string& automation = "") {
        if (!sim_.WaitReady()) {
            return false;
        }
        const std::string config = folder_.Write("kv5.conf", Settings(automation));
        manager_ = std::make_unique<kv5::test::ChildProcess>(
            KV5_MANAGER_PATH, std::vector<std::string>{"--config", config});
        Environment(*manager_).ErrorsTo(folder_.PathOf("manager.err"));
        manager_->Start();
        return manager_->WaitForOutput("listening on", std::chrono::seconds(10));
    }

    // The variables the manager runs with: its folders under the scratch folder.
    kv5::test::ChildProcess& Environment(kv5::test::ChildProcess& child) const {
        return child.SetEnv("XDG_RUNTIME_DIR", folder_.PathOf("run"))
            .SetEnv("XDG_STATE_HOME", folder_.PathOf("state"))
            .SetEnv("XDG_CONFIG_HOME", folder_.PathOf("config"))
            .SetEnv("XDG_DATA_HOME", folder_.PathOf("data"))
            .SetEnv("XDG_DATA_DIRS", folder_.PathOf("data"));
    }

    // Ends the manager as its service would, and tells whether it ended cleanly.
    bool Stop() {
        if (manager_ == nullptr || !manager_->Running()) {
            return true;
        }
        manager_->Signal(SIGTERM);
        return manager_->WaitExit(std::chrono::seconds(30)) == 0;
    }
    kv5::test::ChildProcess& Process() { return *manager_; }
    std::string Errors() const { return folder_.Read("manager.err"); }

    // What the device heard, in order.
    std::vector<std::string> Heard() const { return sim_.Heard(); }
    // How many of the device's engines have ended: each writes its stop line last.
    int EnginesEnded() const {
        int count = 0;
        std::error_code ignored;
        const std::string logs = folder_.PathOf("state") + "/Zelmar JSC/KV5ManagerPlus";
        for (const auto& entry : std::filesystem::directory_iterator(logs, ignored)) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string log = text.str();
            for (std::size_t at = log.find("Стоп програми"); at != std::string::npos;
                 at = log.find("Стоп програми", at + 1)) {
                ++count;
            }
        }
        return count;
    }

    const kv5::test::TempFolder& Folder() const { return folder_; }
    const kv5::test::SimProcess& Sim() const { return sim_; }

private:
    kv5::test::TempFolder folder_{"kv5-client-manager"};
    kv5::test::ScopedEnv runtime_;
    kv5::test::ScopedEnv data_;
    kv5::test::ScopedEnv dataDirs_;
    kv5::test::SimProcess sim_;
    std::unique_ptr<kv5::test::ChildProcess> manager_;
};

}  // namespace kv5::client::test
