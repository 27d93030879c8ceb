#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <linux/serial.h>
#include <termios.h>

namespace kv5 {

// Line error flags, named after the words the protocol log uses for them.
enum LineError : std::uint32_t {
    kLineBreak = 1u << 0,
    kLineFrame = 1u << 1,
    kLineIoError = 1u << 2,
    kLineMode = 1u << 3,
    kLineOverrun = 1u << 4,
    kLineRxOver = 1u << 5,
    kLineParity = 1u << 6,
    kLineTxFull = 1u << 7,
};

// " CE_BREAK CE_FRAME ..." for the set flags, in the fixed order of the log.
std::string LineErrorWords(std::uint32_t errors);

// One tty opened exclusively and set up for the device line: 8 data bits, even parity
// checked, 2 stop bits, raw, no software or hardware flow control, DTR and RTS raised.
// Owns its file descriptor; the descriptor is non-blocking so the receive thread can wait
// in poll() and writes can be bounded in time.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and configures the tty; on failure returns false with a reason in Error().
    bool Open(const std::string& path, long baudRate);
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Error() const { return error_; }
    // The errno of the failure Error() describes (0 after a success).
    int ErrorNumber() const { return errorNumber_; }

    // Changes the line speed of the open port; false for an unsupported speed.
    bool SetBaudRate(long baudRate);
    // Writes all bytes, waiting at most timeoutMs for room; false on failure or time-out.
    bool Write(const std::uint8_t* data, std::size_t size, int timeoutMs);
    // Reads what is available: >0 bytes, 0 none, -1 error (errno kept).
    long Read(std::uint8_t* data, std::size_t size);
    // Raises or drops DTR; silently nothing where the line has no modem control.
    void SetDtr(bool on);
    // Discards everything pending in both directions.
    void Purge();
    // Line errors counted by the driver since the last call (none where it cannot tell).
    std::uint32_t TakeLineErrors();
    // DTR low, purge, release the lock, close.
    void Close();

    static bool IsSupportedBaudRate(long baudRate);
    // The device line's settings laid over the current ones of a tty.
    static termios LineSettings(termios current, long baudRate);

private:
    bool Fail(const std::string& what);
    bool ApplyLineSettings(long baudRate);

    int fd_ = -1;
    std::string error_;
    int errorNumber_ = 0;
    bool haveCounters_ = false;
    serial_icounter_struct counters_{};
};

}  // namespace kv5
