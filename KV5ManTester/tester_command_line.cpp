#include "tester_command_line.h"

#include <array>
#include <string_view>

namespace kv5::tester {

namespace {

using Field = std::string TesterCommandLine::*;

struct ValueOption {
    std::string_view name;
    Field field;
};

constexpr std::array<ValueOption, 2> kValueOptions{{
    {"--host", &TesterCommandLine::host},
    {"--port", &TesterCommandLine::port},
}};

// "--name=value" or "--name value": the value, with `i` past what it took.
std::optional<std::string> ValueOf(const std::vector<std::string>& words, std::size_t& i,
                                   std::string_view name) {
    const std::string& word = words[i];
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
        word[name.size()] == '=') {
        return word.substr(name.size() + 1);
    }
    if (word == name && i + 1 < words.size()) {
        return words[++i];
    }
    return std::nullopt;
}

bool StartsWith(const std::string& word, std::string_view name) {
    return word.compare(0, name.size(), name) == 0;
}

}  // namespace

std::optional<TesterCommandLine> TesterCommandLine::Parse(const std::vector<std::string>& words,
                                                          std::string& error) {
    TesterCommandLine line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            line.help = true;
            continue;
        }
        if (word == "--version") {
            line.version = true;
            continue;
        }
        bool taken = false;
        for (const ValueOption& option : kValueOptions) {
            if (StartsWith(word, option.name)) {
                std::optional<std::string> value = ValueOf(words, i, option.name);
                if (!value) {
                    error = std::string(option.name) + " needs a value";
                    return std::nullopt;
                }
                line.*option.field = *value;
                line.console = taken = true;
            }
        }
        if (taken) {
            continue;
        }
        if (StartsWith(word, "--scenario")) {
            std::optional<std::string> value = ValueOf(words, i, "--scenario");
            if (!value || value->empty()) {
                error = "--scenario needs a name";
                return std::nullopt;
            }
            line.scenarios.push_back(*value);
            line.console = true;
        } else if (StartsWith(word, "--password-file")) {
            line.passwordFile = ValueOf(words, i, "--password-file");
            if (!line.passwordFile) {
                error = "--password-file needs a file";
                return std::nullopt;
            }
        } else {
            error = "unknown argument: " + word;
            return std::nullopt;
        }
    }
    if (line.console && line.scenarios.empty()) {
        error = "no --scenario given";
        return std::nullopt;
    }
    return line;
}

const char* TesterCommandLine::Usage() {
    return "Usage: KV5ManTester [--password-file FILE]\n"
           "       KV5ManTester --version\n"
           "       KV5ManTester [--host H] [--port N] --scenario NAME [--scenario NAME ...]\n"
           "                    [--password-file FILE]\n"
           "\n"
           "Without a scenario the tester's window opens. With them, each scenario runs in\n"
           "order and every call is printed with its status; the exit status is 0 when\n"
           "nothing failed, 1 when something did and 2 for a wrong command line.\n"
           "\n"
           "  --host H        the manager's computer: \\\\localhost or localhost for this one,\n"
           "                  else a name or name:port (its token from [RemoteHosts]);\n"
           "                  default \\\\localhost\n"
           "  --port N        the device's COM port, 1 to 16; default 1\n"
           "  --scenario NAME connect, port, send:COMMAND, config, test-check,\n"
           "                  connect-print-disconnect, on-off\n"
           "  --password-file FILE\n"
           "                  the cashier password, the file's first line; else the\n"
           "                  environment's KV5_TESTER_PASSWORD, else 4705920318\n";
}

}  // namespace kv5::tester
