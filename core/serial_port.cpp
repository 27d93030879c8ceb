/*
 * Takes one tty through its life: Open locks it, applies the line settings, raises DTR and RTS and
 * snapshots the driver's error counters; Close drops DTR, flushes and releases it. The calls share
 * fd_, where -1 means closed. Open's failures after the speed check go through Fail, which closes
 * the port, while a failure in SetBaudRate, Write or Read leaves it open for the caller to judge.
 * Nothing here takes a mutex, so Open and Close must not overlap calls from another thread.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace kv5 {

namespace {

struct BaudEntry {
    long rate;
    speed_t code;
};

constexpr BaudEntry kBaudRates[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Returns nullptr for a rate outside the table, which is how IsSupportedBaudRate tells; the match
// is exact, so 9601 is refused.
const BaudEntry* FindBaud(long rate) {
    for (const BaudEntry& e : kBaudRates) {
        if (e.rate == rate) {
            return &e;
        }
    }
    return nullptr;
}

struct ErrorWord {
    std::uint32_t flag;
    const char* word;
};

constexpr ErrorWord kErrorWords[] = {
    {kLineBreak, " CE_BREAK"},     {kLineFrame, " CE_FRAME"},     {kLineIoError, " CE_IOE"},
    {kLineMode, " CE_MODE"},       {kLineOverrun, " CE_OVERRUN"}, {kLineRxOver, " CE_RXOVER"},
    {kLineParity, " CE_RXPARITY"}, {kLineTxFull, " CE_TXFULL"},
};

// Which driver error counter raises which flag.
struct CounterFlag {
    // A pointer to member, so that TakeLineErrors can read the same counter from both the old and
    // the new snapshot.
    int serial_icounter_struct::*counter;
    std::uint32_t flag;
};

constexpr CounterFlag kCounterFlags[] = {
    {&serial_icounter_struct::brk, kLineBreak},
    {&serial_icounter_struct::frame, kLineFrame},
    {&serial_icounter_struct::overrun, kLineOverrun},
    {&serial_icounter_struct::buf_overrun, kLineRxOver},
    {&serial_icounter_struct::parity, kLineParity},
};

// A pseudo-terminal has no line, so it drops the parity bit; glibc then reports EINVAL
// although everything else was applied.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    const unsigned major = ::major(st.st_rdev);
    // Linux gives the slave ends of Unix 98 pseudo-terminals the major numbers 136 to 143.
    return major >= 136 && major <= 143;
}

// Modem-control ioctls fail on lines without modem control (a pty): that is expected.
void ModemBits(int fd, unsigned long request, int bits) {
    ::ioctl(fd, request, &bits);
}

}  // namespace

std::string LineErrorWords(std::uint32_t errors) {
    std::string words;
    for (const ErrorWord& e : kErrorWords) {
        if ((errors & e.flag) != 0) {
            words += e.word;
        }
    }
    return words;
}

bool SerialPort::IsSupportedBaudRate(long baudRate) {
    return FindBaud(baudRate) != nullptr;
}

SerialPort::~SerialPort() {
    Close();
}

// Builds the reason from errno, so it must be called before anything else changes errno. Returns
// false so that callers can end with it directly.
bool SerialPort::Fail(const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    // Kept across close, which may set errno itself.
    const int saved = errno;
    errorNumber_ = saved;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    errno = saved;
    return false;
}

bool SerialPort::Open(const std::string& path, long baudRate) {
    // A port still open is released first, so one object never holds two descriptors.
    Close();
    error_.clear();
    errorNumber_ = 0;
    if (!IsSupportedBaudRate(baudRate)) {
        error_ = "unsupported speed " + std::to_string(baudRate);
        errorNumber_ = EINVAL;
        return false;
    }
    // O_NOCTTY keeps the tty from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier signal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return Fail("cannot open " + path);
    }
    if (!::isatty(fd_)) {
        errno = ENOTTY;
        return Fail(path + " is not a terminal");
    }
    // Exclusive use: the advisory lock keeps out every cooperating program (and works for
    // root, which TIOCEXCL does not stop); TIOCEXCL keeps out plain opens by others.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        return Fail(path + " is in use by another program");
    }
    if (::ioctl(fd_, TIOCEXCL) != 0) {
        return Fail("cannot take " + path + " exclusively");
    }
    // ApplyLineSettings has already closed the port and set the reason through Fail.
    if (!ApplyLineSettings(baudRate)) {
        return false;
    }
    ModemBits(fd_, TIOCMBIS, TIOCM_DTR | TIOCM_RTS);
    // The starting point for TakeLineErrors: errors counted before this moment are not reported.
    haveCounters_ = ::ioctl(fd_, TIOCGICOUNT, &counters_) == 0;
    return true;
}

termios SerialPort::LineSettings(termios tio, long baudRate) {
    ::cfmakeraw(&tio);
    // PARODD cleared with PARENB set below gives even parity. With HUPCL cleared the driver does
    // not lower the modem lines on the last close, so Close drops DTR itself.
    tio.c_cflag &= ~(CSIZE | CRTSCTS | HUPCL | PARODD);
    tio.c_cflag |= CS8 | PARENB | CSTOPB | CREAD | CLOCAL;
    // Parity is checked; a damaged byte reaches us as it came (no marking, no stripping),
    // and the driver's error counters tell the log what happened.
    tio.c_iflag &= ~(IGNPAR | PARMRK | ISTRIP | IXON | IXOFF | IXANY | IGNBRK | BRKINT);
    tio.c_iflag |= INPCK;
    // With both at zero a read returns at once, with 0 when nothing has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const BaudEntry* baud = FindBaud(baudRate);
    if (baud != nullptr) {
        ::cfsetispeed(&tio, baud->code);
        ::cfsetospeed(&tio, baud->code);
    }
    return tio;
}

bool SerialPort::ApplyLineSettings(long baudRate) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        return Fail("cannot read line settings");
    }
    tio = LineSettings(tio, baudRate);
    ::tcflush(fd_, TCIOFLUSH);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0 && !(errno == EINVAL && IsPseudoTerminal(fd_))) {
        return Fail("cannot apply line settings");
    }
    return true;
}

bool SerialPort::SetBaudRate(long baudRate) {
    if (fd_ < 0 || !IsSupportedBaudRate(baudRate)) {
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
        return false;
    }
    // Not null, since the rate was checked on entry. Only the speed changes; the other settings
    // stay as read.
    const speed_t speed = FindBaud(baudRate)->code;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool SerialPort::Write(const std::uint8_t* data, std::size_t size, int timeoutMs) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // The time-out starts anew at each wait. If 4 of 10 bytes go out at first, the loop polls and
    // then offers the other 6. After a false return some bytes may already have been sent.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        // Reached when the driver took nothing for now; an interrupted poll simply leads to
        // another write attempt.
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

long SerialPort::Read(std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, data, size);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        // EAGAIN only means no data yet, so it is reported like an empty read.
        return errno == EAGAIN ? 0 : -1;
    }
}

void SerialPort::SetDtr(bool on) {
    if (fd_ >= 0) {
        ModemBits(fd_, on ? TIOCMBIS : TIOCMBIC, TIOCM_DTR);
    }
}

void SerialPort::Purge() {
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIOFLUSH);
    }
}

std::uint32_t SerialPort::TakeLineErrors() {
    if (!haveCounters_) {
        return 0;
    }
    serial_icounter_struct now{};
    if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) {
        return 0;
    }
    std::uint32_t errors = 0;
    for (const CounterFlag& c : kCounterFlags) {
        // Compared for difference, not size, so a counter that wraps still shows. Parity going
        // from 3 to 5 raises kLineParity once; the number of errors is not passed on.
        if (now.*c.counter != counters_.*c.counter) {
            errors |= c.flag;
        }
    }
    counters_ = now;
    return errors;
}

void SerialPort::Close() {
    if (fd_ < 0) {
        return;
    }
    // DTR and the purge need the descriptor, so both come before close.
    SetDtr(false);
    Purge();
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the advisory lock
    fd_ = -1;
    haveCounters_ = false;
}

}  // namespace kv5
