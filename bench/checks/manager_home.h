#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

namespace kv5::bench {

// A user's world of its own for KV5ManagerPlus: XDG home, runtime and data folders in a
// scratch folder. This process and its children take them on, so libkv5client and kv5ctl
// find this manager, and a registration or an activation never touches the user's files
// or starts an installed manager.
class ManagerHome {
public:
    ManagerHome();
    ManagerHome(const ManagerHome&) = delete;
    ManagerHome& operator=(const ManagerHome&) = delete;

    // The manager's settings where it looks for them: COM1, COM2, … on the lines given,
    // automation on a free port, no protocol log unless asked.
    void Configure(const std::vector<std::string>& links, bool protocolLog = false);
    // A manager started by hand; nothing when it did not start listening.
    std::unique_ptr<test::ChildProcess> Start() const;
    // KV5ManagerPlus -Regserver: libkv5client may then start it.
    bool Register() const;
    // Whether a manager holds this user's instance lock.
    bool Running() const;
    std::string Path(const std::string& name) const { return folder_.PathOf(name); }
    std::string ConfigPath() const;

private:
    test::TempFolder folder_{"kv5-bench"};
};

}  // namespace kv5::bench
