#pragma once

#include <string>

#include "script_source.h"

namespace kv5sim {
class SignalWatch;
}

namespace kv5::ctl {

// Reads a script from a file descriptor (a file, a pipe, a terminal) and keeps an eye on
// the stop signals while it does. A signal that came while a line ran stops the script
// before the next line, even one already read; one that comes while the reader waits for
// input ends the wait at once, so that an input kept open and silent cannot keep kv5ctl
// from stopping.
class ScriptReader : public ScriptSource {
public:
    // Neither is owned; the signals stay blocked while they are watched.
    ScriptReader(int fd, kv5sim::SignalWatch& watch) : fd_(fd), signals_(watch) {}

    Next Read(std::string& line) override;
    // The signal that asked for the stop, looking for one now; 0 while none came.
    int StopSignal();

private:
    // Waits for input or a stop and reads what came; false on a stop or a failure.
    bool Fill(Next& next, std::string& reason);
    bool TakeLine(std::string& line);

    int fd_;
    kv5sim::SignalWatch& signals_;
    std::string buffer_;
    bool atEnd_ = false;
    int stopSignal_ = 0;
};

}  // namespace kv5::ctl
