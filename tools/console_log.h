#pragma once

#include <cstdio>
#include <string_view>

#include "engine_log.h"

namespace kv5 {

// Shows the engine's protocol log lines on a terminal, converted to UTF-8.
class ConsoleLog : public LogObserver {
public:
    explicit ConsoleLog(std::FILE* out) : out_(out) {}
    void OnLogLine(std::string_view line) override;

private:
    std::FILE* out_;
};

}  // namespace kv5
