#pragma once

#include <cstdint>
#include <string_view>

#include "log_failure.h"

namespace kv5 {

// Sees every protocol log line as it is written (the text after the time stamp, in
// Windows-1251), whether or not a log file is open: the console of a tool, a test.
// Called from the engine's strand and its receive thread, one whole line at a time.
class LogObserver {
public:
    virtual ~LogObserver() = default;
    virtual void OnLogLine(std::string_view line) = 0;
};

// Hears when a port's protocol log file cannot be written and when it is written again: the
// log itself cannot say so, and the engine carries on without it, so without this a full
// disk or a planted link would silence the log unnoticed. Told once per episode, not once per
// line: OnLogFailed when the first line is lost (later losses of the same episode are only
// counted), OnLogRecovered when a line reaches the file again.
//
// Called from the engine's strand or its receive thread while the log holds its lock: an
// implementation reports and returns, and never writes to that log.
class LogHealthObserver {
public:
    virtual ~LogHealthObserver() = default;
    // `path`: the folder or file named by the failure.
    virtual void OnLogFailed(int portNumber, const LogFailure& failure, std::string_view path) = 0;
    // `linesLost`: the lines of the episode that never reached the file.
    virtual void OnLogRecovered(int portNumber, std::string_view path, std::uint64_t linesLost) = 0;
};

}  // namespace kv5
