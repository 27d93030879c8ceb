#pragma once

#include <string>

#include "cashier_password.h"
#include "mode_passwords.h"
#include "model_catalog.h"

namespace kv5sim {

// What the command line asks of the simulator. Empty strings are options not given.
struct SimOptions {
    std::string link;
    std::string model{ModelCatalog::kDefault};
    std::string replies;
    std::string control;
    std::string log;
    std::string password{CashierPassword::kFactory};
    std::string modePasswords{ModePasswords::kFactory};
    std::string key;
    std::string onlySpeed;
    std::string probeReply;
    std::string tape;
    std::string state;
    std::string latency;
    std::string replay;
    std::string parentPid;
    bool silentAfterLogin = false;
    bool pace = false;
    bool help = false;
    bool version = false;
};

}  // namespace kv5sim
