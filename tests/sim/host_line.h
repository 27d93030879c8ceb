#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kv5sim::test {

using Bytes = std::vector<std::uint8_t>;

// The host's side of the line, opened the way any program opens a serial port: plain
// POSIX on the link path, raw mode, nothing from the simulator or the engine.
class HostLine {
public:
    explicit HostLine(const std::string& path);
    ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    // Sets both directions of the line to speed, as a host switching speed does; parity
    // stays off, since a pseudo-terminal refuses it.
    void setSpeed(speed_t speed);
    void write(const Bytes& bytes);
    // Reads until count whole frames (FD ... FE 00 check) have arrived or the bound
    // passes; returns the frames, as they came, split but not checked.
    std::vector<Bytes> readFrames(std::size_t count);
    // True if anything at all is waiting to be read.
    bool hasInput() const;
    // Waits, without reading, until something is waiting or the bound passes; true if
    // something is. For timing the first byte of a reply to within poll's precision.
    bool waitForInput(std::chrono::milliseconds bound) const;

private:
    int fd_ = -1;
    Bytes pending_;
};

}  // namespace kv5sim::test
