#pragma once

#include <poll.h>

#include <span>
#include <string>
#include <vector>

#include "control_session.h"
#include "unique_fd.h"

namespace kv5sim {

// The Unix stream socket tests and people use to steer a running simulator. Serves any
// number of clients, up to kMaxClients at once, from the simulator's one poll loop.
class ControlServer {
public:
    static constexpr std::size_t kMaxClients = 16;

    // Listens at path, replacing a socket left there by a simulator that died.
    ControlServer(std::string path, ControlSession::Handler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Appends what to wait for; pass the same entries, answered, to handle().
    void addPollFds(std::vector<pollfd>& fds) const;
    void handle(std::span<const pollfd> fds);

private:
    void accept();

    std::string path_;
    UniqueFd listener_;
    ControlSession::Handler handler_;
    std::vector<ControlSession> sessions_;
};

}  // namespace kv5sim
