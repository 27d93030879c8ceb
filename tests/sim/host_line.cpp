/*
 * Plays the host's end of a serial line: it opens the device in raw mode, writes bytes and
 * collects the answers as whole frames. Reads never block; what arrives goes into pending_, from
 * which complete frames are cut. A partial frame stays there for the next call.
 */
#include "host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "wait_until.h"

namespace kv5sim::test {
namespace {

// The frame at the front of bytes, if it is all there: FD, up to FE, then two bytes.
std::size_t completeFrame(const Bytes& bytes) {
    if (bytes.empty() || bytes.front() != 0xFD) {
        return 0;
    }
    const auto end = std::find(bytes.begin(), bytes.end(), 0xFE);
    // FE, 00 and the check byte are the three: in the nine-byte CANC frame FE has index 6, and 6 +
    // 3 = 9.
    const auto size = static_cast<std::size_t>(end - bytes.begin()) + 3;
    return end != bytes.end() && size <= bytes.size() ? size : 0;
}

}  // namespace

HostLine::HostLine(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    termios settings{};
    tcgetattr(fd_, &settings);
    // Without raw mode the terminal layer could echo, translate or swallow binary bytes.
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    tcsetattr(fd_, TCSANOW, &settings);
}

HostLine::~HostLine() {
    ::close(fd_);
}

void HostLine::setSpeed(speed_t speed) {
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0 || cfsetispeed(&settings, speed) != 0 ||
        cfsetospeed(&settings, speed) != 0 || tcsetattr(fd_, TCSANOW, &settings) != 0) {
        throw std::runtime_error(std::string("cannot set the line speed: ") + std::strerror(errno));
    }
}

void HostLine::write(const Bytes& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("short write to the line");
    }
}

// May return more than count frames, since each pass takes out all that are complete.
std::vector<Bytes> HostLine::readFrames(std::size_t count) {
    std::vector<Bytes> frames;
    kv5::test::WaitUntil([&] {
        std::uint8_t chunk[4096];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            pending_.insert(pending_.end(), chunk, chunk + got);
        }
        for (std::size_t size = completeFrame(pending_); size != 0;
             size = completeFrame(pending_)) {
            frames.emplace_back(pending_.begin(), pending_.begin() + static_cast<long>(size));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(size));
        }
        return frames.size() >= count;
    });
    return frames;
}

bool HostLine::hasInput() const {
    return waitForInput(std::chrono::milliseconds(0));
}

bool HostLine::waitForInput(std::chrono::milliseconds bound) const {
    pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
    // poll sees only what the kernel holds, so bytes already moved to pending_ are checked first.
    return !pending_.empty() || ::poll(&entry, 1, static_cast<int>(bound.count())) > 0;
}

}  // namespace kv5sim::test
