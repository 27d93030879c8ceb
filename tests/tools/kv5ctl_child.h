#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

namespace kv5::ctl::test {

// The built kv5ctl as a child process that reads and writes nothing of the user's: its
// settings are the folder's "kv5.conf", its configuration and protocol logs go below the
// folder, so does its runtime folder (where the engine notes when it closed the line), and
// no password comes from the test's own environment unless the test sets one. A test that
// runs it through a manager gives it the manager's runtime folder instead.
inline std::unique_ptr<kv5::test::ChildProcess> Kv5ctl(const kv5::test::TempFolder& dir,
                                                       std::vector<std::string> args) {
    // First, so that a case giving its own settings file overrides it.
    args.insert(args.begin(), {"--config", dir.PathOf("kv5.conf")});
    auto child = std::make_unique<kv5::test::ChildProcess>(KV5CTL_PATH, std::move(args));
    child->SetEnv("XDG_CONFIG_HOME", dir.PathOf("config"))
        .SetEnv("XDG_STATE_HOME", dir.PathOf("state"))
        .SetEnv("XDG_RUNTIME_DIR", dir.Path())
        .UnsetEnv("KV5_PASSWORD");
    return child;
}

}  // namespace kv5::ctl::test
