#include "control_session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kv5sim {

bool ControlSession::serve(const Handler& handler) {
    char chunk[4096];
    const ssize_t got = ::read(fd_.get(), chunk, sizeof chunk);
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR;
    }
    if (got == 0) {
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return answerLines(handler);
}

bool ControlSession::answerLines(const Handler& handler) {
    for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (std::exchange(skipping_, false)) {
            continue;
        }
        if (!say(line.size() > kMaxLine ? tooLong() : handler(line))) {
            return false;
        }
    }
    if (buffer_.size() > kMaxLine) {
        buffer_.clear();
        if (!std::exchange(skipping_, true)) {
            return say(tooLong());
        }
    }
    return true;
}

std::string ControlSession::tooLong() {
    return "ERR line too long (at most " + std::to_string(kMaxLine) + " bytes)";
}

// Answers are short and a client reads them before sending more; one that lets them
// pile up until the socket is full is dropped rather than waited for.
bool ControlSession::say(std::string_view line) {
    std::string text(line);
    text += '\n';
    const ssize_t put = ::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return put == static_cast<ssize_t>(text.size());
}

}  // namespace kv5sim
