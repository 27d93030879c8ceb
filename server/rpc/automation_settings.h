#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "rpc_limits.h"

namespace kv5 {

class ConfigStore;

// The [Automation] section: where the manager listens for clients, whom it lets in and
// how much each may take.
struct AutomationSettings {
    QString listenAddress;
    // As stored; ListenEndpoint refuses a number that is not a TCP port. 0: any free port.
    std::uint32_t port = 0;
    QString certificateFile;
    QString keyFile;
    // Web page origins ("https://till.example:8443") allowed to connect; items may be
    // separated by commas, blanks or both.
    QStringList allowedOrigins;
    RpcLimits limits;
    // One line for each limit set outside its range, which then has its default.
    QStringList warnings;

    static AutomationSettings Read(const ConfigStore& store);
};

}  // namespace kv5
