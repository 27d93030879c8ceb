#pragma once

#include <string_view>

namespace kv5 {

// Where an engine writes its protocol log lines. Texts are Windows-1251, as the engine
// holds them; the log decides how they reach the file. Called from the engine's strand
// and from its receive thread, so implementations write each line whole under a lock.
class EngineLog {
public:
    virtual ~EngineLog() = default;
    virtual void LogTrace(std::string_view line) = 0;
    virtual void LogError(std::string_view line) = 0;
    virtual void LogSent(std::string_view message) = 0;
    virtual void LogReceived(std::string_view message) = 0;
};

}  // namespace kv5
