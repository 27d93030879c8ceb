/*
 * Talks to a Unix stream socket in lines, blocking the test until an answer comes or kPatience
 * runs out. ask sends one line and reads one back; bytes past the newline wait in buffer_ for the
 * next readLine. Failing to connect or write throws, while a missing answer comes back as a marker
 * text the test can compare.
 */
#include "control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "wait_until.h"

namespace kv5sim::test {

ControlClient::ControlClient(const std::string& path)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("cannot connect to " + path + ": " + reason);
    }
}

ControlClient::~ControlClient() {
    ::close(fd_);
}

void ControlClient::write(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test. A send may take only part of the bytes, hence the loop.
        const ssize_t put = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (put <= 0) {
            throw std::runtime_error("control socket write failed");
        }
        done += static_cast<std::size_t>(put);
    }
}

std::string ControlClient::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + kv5::test::kPatience;
    // The buffer is searched before polling, since one read may have brought several lines. The
    // deadline covers the whole line, not each read.
    for (auto end = buffer_.find('\n'); end == std::string::npos; end = buffer_.find('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return "<timeout>";
        }
        char chunk[4096];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got <= 0) {
            return "<closed>";
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    const auto end = buffer_.find('\n');
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

std::string ControlClient::ask(const std::string& line) {
    write(line + "\n");
    return readLine();
}

}  // namespace kv5sim::test
