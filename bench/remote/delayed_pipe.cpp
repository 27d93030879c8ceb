#include "delayed_pipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>

namespace kv5::bench {

namespace {

using PipeClock = std::chrono::steady_clock;
constexpr std::size_t kPipeChunk = 64 * 1024;

struct HeldChunk {
    PipeClock::time_point due;
    std::string bytes;
};

// What a wait for a descriptor ended with.
struct PipeWake {
    bool stopped = false;
    short revents = 0;
};

// Waits for `events` on fd (none when fd is negative), for the stop signal, or until `due`
// (no bound without one). To the nanosecond, so that a chunk is never let go early nor a
// millisecond late.
PipeWake PipeWait(int fd, short events, int stopFd, std::optional<PipeClock::time_point> due) {
    std::array<pollfd, 2> fds{{{stopFd, POLLIN, 0}, {fd, events, 0}}};
    timespec timeout{};
    if (due) {
        const auto left = std::max(PipeClock::duration::zero(), *due - PipeClock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int n = ::ppoll(fds.data(), fds.size(), due ? &timeout : nullptr, nullptr);
    if (n < 0) {
        return {errno != EINTR, 0};
    }
    return {(fds[0].revents & POLLIN) != 0, fds[1].revents};
}

// Writes all of bytes, as much as `to` takes at a time; false when it cannot be written to
// any more or the relay stops.
bool SendWhole(int to, const std::string& bytes, int stopFd) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const PipeWake wake = PipeWait(to, POLLOUT, stopFd, std::nullopt);
            if (wake.stopped) {
                return false;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

DelayedPipe::DelayedPipe(int from, int to, std::chrono::nanoseconds delay, const EventFd& stop)
    : from_(from), to_(to), delay_(delay), stop_(stop), thread_([this] { Run(); }) {}

void DelayedPipe::Run() {
    std::deque<HeldChunk> held;
    bool ended = false;
    std::array<char, kPipeChunk> buffer{};
    for (;;) {
        if (ended && held.empty()) {
            ::shutdown(to_, SHUT_WR);
            return;
        }
        std::optional<PipeClock::time_point> due;
        if (!held.empty()) {
            due = held.front().due;
        }
        const PipeWake wake = PipeWait(ended ? -1 : from_, POLLIN, stop_.Fd(), due);
        if (wake.stopped) {
            return;
        }
        if (wake.revents != 0) {
            const ssize_t n = ::recv(from_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                held.push_back({PipeClock::now() + delay_,
                                std::string(buffer.data(), static_cast<std::size_t>(n))});
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ended = true;
            }
        }
        while (!held.empty() && held.front().due <= PipeClock::now()) {
            if (!SendWhole(to_, held.front().bytes, stop_.Fd())) {
                // The sender would otherwise go on writing into a line nobody reads.
                ::shutdown(from_, SHUT_RDWR);
                return;
            }
            held.pop_front();
        }
    }
}

}  // namespace kv5::bench
