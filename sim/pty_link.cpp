/*
 * Opens a pseudo-terminal and moves bytes between its master side and the simulator. Reads and
 * writes never wait: output the line does not take stays in pending_, and the poll loop calls
 * flush() while wantsWrite() is true. System errors other than a busy or interrupted call are
 * thrown when reading or writing.
 */
#include "pty_link.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "baud_rate.h"

namespace kv5sim {
namespace {

// Takes errno as it stands, so call it straight after the call that failed.
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

std::string serialName(int master) {
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        fail("ptsname");
    }
    return name;
}

// No echo, no line editing, no translation: the line carries binary frames.
void makeRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        fail("tcgetattr");
    }
    cfmakeraw(&settings);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
}

}  // namespace

PtyLink::PtyLink()
    : master_(UniqueFd::checked(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC),
                                "posix_openpt")) {
    // The serial side can be opened only after grantpt and unlockpt, in this order.
    if (grantpt(master_.get()) != 0) {
        fail("grantpt");
    }
    if (unlockpt(master_.get()) != 0) {
        fail("unlockpt");
    }
    serialPath_ = serialName(master_.get());
    serial_ = UniqueFd::checked(::open(serialPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC),
                                "open pseudo-terminal");
    // Done before the host can learn the path; serial_ stays open, which keeps these settings
    // between the host's visits.
    makeRaw(serial_.get());
}

// Both ends of a pseudo-terminal share one set of line settings, so the simulator's own
// side shows what the host set on its side.
std::optional<unsigned> PtyLink::lineSpeed() const {
    termios settings{};
    if (tcgetattr(serial_.get(), &settings) != 0) {
        return std::nullopt;
    }
    const speed_t out = cfgetospeed(&settings);
    const speed_t in = cfgetispeed(&settings);
    // An input speed of 0 means "the same as the output speed".
    if (in != 0 && in != out) {
        return std::nullopt;
    }
    return BaudRate::fromCode(out);
}

std::vector<std::uint8_t> PtyLink::read() {
    std::vector<std::uint8_t> bytes(4096);
    const ssize_t got = ::read(master_.get(), bytes.data(), bytes.size());
    if (got < 0) {
        // Nothing waiting and an interrupted call both count as no data; the loop comes back.
        if (errno == EAGAIN || errno == EINTR) {
            return {};
        }
        fail("read pseudo-terminal");
    }
    // One call returns at most 4096 bytes; the rest waits for the next.
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

bool PtyLink::write(std::span<const std::uint8_t> bytes) {
    // The bytes are queued whole or not at all, so a full queue never cuts a frame short.
    if (pending_.size() + bytes.size() > kMaxPending) {
        return false;
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    flush();
    return true;
}

void PtyLink::flush() {
    // Writes until the queue is empty or the line is full. A partial write removes just the bytes
    // sent, so the next attempt goes on from there.
    while (!pending_.empty()) {
        const ssize_t put = ::write(master_.get(), pending_.data(), pending_.size());
        if (put < 0) {
            if (errno == EAGAIN) {
                return;
            }
            if (errno != EINTR) {
                fail("write pseudo-terminal");
            }
            continue;
        }
        pending_.erase(pending_.begin(), pending_.begin() + put);
    }
}

}  // namespace kv5sim
