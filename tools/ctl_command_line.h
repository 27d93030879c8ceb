#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "ctl_options.h"

namespace kv5::ctl {

// kv5ctl's command line: options as separate words ("--port 3") or joined ("--port=3").
class CtlCommandLine {
public:
    static constexpr int kMaxPort = 99999;  // the most digits a "COMn" name may carry

    // False, with the reason, for an unknown option, a missing or bad value, or a port
    // given both ways or not at all. With --help nothing else is checked.
    static bool Parse(std::span<const std::string> args, CtlOptions& options, std::string& error);
    static void PrintUsage(std::ostream& out);

private:
    using Setter = bool (*)(std::string_view value, CtlOptions& options, std::string& error);
    struct Option {
        const char* name;
        bool takesValue;
        Setter set;
    };

    static const Option* FindOption(std::string_view name);
    static bool ParseOne(std::span<const std::string> args, std::size_t& i, CtlOptions& options,
                         std::string& error);
    static bool CheckPort(const CtlOptions& options, std::string& error);
    static const Option kOptions[];
};

}  // namespace kv5::ctl
