/*
 * Cuts script lines out of a buffer filled from a descriptor, giving way to a stop signal. Read
 * looks for a signal first, then takes a line; while none is complete, Fill waits on the input and
 * the signals together. The end of input and the signal number stay set once seen.
 */
#include "script_reader.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "signal_watch.h"

namespace kv5::ctl {

namespace {

constexpr std::size_t kChunk = 4096;

}  // namespace

int ScriptReader::StopSignal() {
    // The first signal taken is kept, so later calls report the same one.
    if (stopSignal_ == 0) {
        stopSignal_ = signals_.take();
    }
    return stopSignal_;
}

ScriptSource::Next ScriptReader::Read(std::string& line) {
    if (StopSignal() != 0) {
        return Next::Stopped;
    }
    while (!TakeLine(line)) {
        if (atEnd_) {
            return Next::End;
        }
        Next next = Next::Line;
        if (!Fill(next, line)) {
            return next;
        }
    }
    return Next::Line;
}

// A last line without a line end is a line all the same.
bool ScriptReader::TakeLine(std::string& line) {
    const std::size_t end = buffer_.find('\n');
    if (end == std::string::npos && (!atEnd_ || buffer_.empty())) {
        return false;
    }
    line = buffer_.substr(0, end);
    buffer_.erase(0, end == std::string::npos ? buffer_.size() : end + 1);
    return true;
}

bool ScriptReader::Fill(Next& next, std::string& reason) {
    std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {signals_.fd(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
        return errno == EINTR;
    }
    if (fds[1].revents != 0 && StopSignal() != 0) {
        next = Next::Stopped;
        return false;
    }
    // Only the signal descriptor woke the wait and no stop came of it; reading now could block.
    if (fds[0].revents == 0) {
        return true;
    }
    char chunk[kChunk];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
        // Not yet the end for the caller: TakeLine first hands out what is left in the buffer.
        atEnd_ = true;
    } else if (errno != EINTR && errno != EAGAIN) {
        reason = std::string("cannot read the script: ") + std::strerror(errno);
        next = Next::Failed;
        return false;
    }
    return true;
}

}  // namespace kv5::ctl
