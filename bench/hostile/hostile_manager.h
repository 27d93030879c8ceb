#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "child_process.h"
#include "temp_folder.h"

namespace kv5::bench {

// KV5ManagerPlus as a till's machine runs it: headless, its own configuration and XDG
// folders, every limit of the transport at its default. Optionally under a lower limit of
// open descriptors (soft and hard, so that the manager cannot raise it again). Its clients
// find it the way local clients do, through the endpoint and token files it publishes.
class HostileManager {
public:
    // descriptorLimit 0: the limit this program has.
    HostileManager(std::string managerPath, long descriptorLimit);
    // Asks it to end and waits for it (killed if it will not).
    ~HostileManager();
    HostileManager(const HostileManager&) = delete;
    HostileManager& operator=(const HostileManager&) = delete;

    // False, with the reason on standard error, when it did not start within the bound.
    bool Start();
    pid_t Pid() const { return pid_; }
    std::uint16_t Port() const { return port_; }
    const std::string& Url() const { return url_; }
    const std::string& Token() const { return token_; }
    // Its soft limit of open descriptors as the kernel shows it; -1 when unknown.
    long DescriptorLimit() const;

private:
    bool ReadPublished();

    std::string managerPath_;
    long descriptorLimit_;
    test::TempFolder folder_{"kv5-hostile"};
    std::unique_ptr<test::ChildProcess> process_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string url_;
    std::string token_;
};

}  // namespace kv5::bench
