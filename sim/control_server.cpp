/*
 * Keeps a listening Unix socket and the sessions accepted from it, without blocking the loop that
 * drives it. In each round the loop calls addPollFds(), polls, and gives the entries to handle(),
 * which serves sessions, drops finished ones and then accepts at most one client. Entries match
 * sessions by position, so the list must not change between the two calls.
 */
#include "control_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kv5sim {
namespace {

sockaddr_un address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte is kept for the terminating null copied below.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        throw std::invalid_argument("control socket path must be 1 to " +
                                    std::to_string(sizeof addr.sun_path - 1) + " bytes long");
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

void removeStaleSocket(const std::string& path) {
    struct stat info {};
    // lstat() does not follow a symbolic link, so a link at this path is refused, even one to a
    // socket.
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (!S_ISSOCK(info.st_mode)) {
        throw std::runtime_error("refusing to replace " + path + ": it exists and is not a socket");
    }
    unlink(path.c_str());
}

}  // namespace

ControlServer::ControlServer(std::string path, ControlSession::Handler handler)
    : path_(std::move(path)), handler_(std::move(handler)) {
    // Checks the path before anything is removed.
    const sockaddr_un addr = address(path_);
    removeStaleSocket(path_);
    listener_ = UniqueFd::checked(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0),
                                  "control socket");
    if (bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind " + path_);
    }
    if (listen(listener_.get(), static_cast<int>(kMaxClients)) != 0) {
        // Saved because unlink() may change errno. The destructor does not run when a constructor
        // throws, so the socket file is removed here.
        const int error = errno;
        unlink(path_.c_str());
        throw std::system_error(error, std::generic_category(), "listen " + path_);
    }
}

ControlServer::~ControlServer() {
    unlink(path_.c_str());
}

void ControlServer::addPollFds(std::vector<pollfd>& fds) const {
    // The listener is entry 0, which puts session i at i + 1.
    fds.push_back({.fd = listener_.get(), .events = POLLIN, .revents = 0});
    for (const ControlSession& session : sessions_) {
        fds.push_back({.fd = session.fd(), .events = POLLIN, .revents = 0});
    }
}

void ControlServer::handle(std::span<const pollfd> fds) {
    // Sessions are matched to fds by position, so they are dropped only after the pass
    // and new ones added only at its end.
    std::vector<bool> keep(sessions_.size(), true);
    for (std::size_t i = 0; i < sessions_.size() && i + 1 < fds.size(); ++i) {
        if (fds[i + 1].revents != 0) {
            keep[i] = sessions_[i].serve(handler_);
        }
    }
    // Going backwards, an erase does not shift the indexes still to be visited.
    for (std::size_t i = sessions_.size(); i-- > 0;) {
        if (!keep[i]) {
            sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (!fds.empty() && fds[0].revents != 0) {
        accept();
    }
}

void ControlServer::accept() {
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client) {
        return;
    }
    ControlSession session(std::move(client));
    // A client over the limit is accepted first so that it can be told why it is turned away.
    if (sessions_.size() >= kMaxClients) {
        session.say("ERR too many clients");
        return;
    }
    sessions_.push_back(std::move(session));
}

}  // namespace kv5sim
