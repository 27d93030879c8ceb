#include "serial_port_list.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <utility>

#include "port_names.h"

namespace kv5 {
namespace {

// Closes the probe's descriptor at once: a port held open would be busy for the engine.
class ProbeFd {
public:
    explicit ProbeFd(int fd) : fd_(fd) {}
    ~ProbeFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ProbeFd(const ProbeFd&) = delete;
    ProbeFd& operator=(const ProbeFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The kernel's own name of the node ("ttyS0"), through any link the settings point at.
std::string KernelName(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::filesystem::path(path).filename().string() : real.filename().string();
}

// Linux makes the 8250 nodes ttyS0.. whether or not a UART sits behind them; only a
// probed UART has a known type.
bool IsUartNode(const std::string& name) {
    return name.rfind("ttyS", 0) == 0;
}

// The UART type of a node we may not open, as the serial core publishes it to everyone;
// unknown when there is nothing to read.
int PublishedUartType(const std::string& name) {
    std::ifstream in("/sys/class/tty/" + name + "/type");
    int type = -1;
    in >> type;
    return in ? type : -1;
}

bool HasUart(int fd) {
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) != 0) {
        return true;  // a driver that cannot tell is taken at its word
    }
    return info.type != PORT_UNKNOWN;
}

}  // namespace

bool SerialPortList::IsPresent(const std::string& path) {
    const std::string name = KernelName(path);
    const ProbeFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno != EBUSY && errno != EACCES) {
            return false;
        }
        return !IsUartNode(name) || PublishedUartType(name) != PORT_UNKNOWN;
    }
    if (::isatty(fd.Get()) == 0) {
        return false;
    }
    return !IsUartNode(name) || HasUart(fd.Get());
}

std::vector<std::string> SerialPortList::Existing(const std::map<int, std::string>& ports) {
    std::vector<std::string> found;
    for (int n = 1; n <= kHighest; ++n) {
        std::string name = "COM" + std::to_string(n);
        if (IsPresent(PortNames::PathOf(name, ports))) {
            found.push_back(std::move(name));
        }
    }
    return found;
}

}  // namespace kv5
