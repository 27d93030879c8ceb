#pragma once

#include <string_view>

namespace kv5 {

// Sees every protocol log line as it is written (the text after the time stamp, in
// Windows-1251), whether or not a log file is open: the console of a tool, a test.
// Called from the engine's strand and its receive thread, one whole line at a time.
class LogObserver {
public:
    virtual ~LogObserver() = default;
    virtual void OnLogLine(std::string_view line) = 0;
};

}  // namespace kv5
