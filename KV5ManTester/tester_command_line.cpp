/*
 * Turns the program's words into a TesterCommandLine, or into nothing plus a reason. Parse walks
 * the words once, and ValueOf reads a value in either spelling, moving the shared index past a
 * separate value word. Options that call for a run without the window set console, and a last
 * check refuses such a run when it names no scenario. The port stays a text here and its range is
 * not checked.
 */
#include "tester_command_line.h"

#include <array>
#include <charconv>
#include <string_view>

namespace kv5::tester {

namespace {

using Field = std::string TesterCommandLine::*;

struct ValueOption {
    std::string_view name;
    Field field;
};

// Options whose value is simply stored as text. The member pointer says where it goes, so another
// option of this sort needs just a row here.
constexpr std::array<ValueOption, 2> kValueOptions{{
    {"--host", &TesterCommandLine::host},
    {"--port", &TesterCommandLine::port},
}};

// "--name=value" or "--name value": the value, with `i` past what it took.
std::optional<std::string> ValueOf(const std::vector<std::string>& words, std::size_t& i,
                                   std::string_view name) {
    const std::string& word = words[i];
    // With "--port=4" the name is followed by '=', and what comes after it is the value. "--port="
    // gives an empty text, which differs from no value at all.
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
        word[name.size()] == '=') {
        return word.substr(name.size() + 1);
    }
    if (word == name && i + 1 < words.size()) {
        // Moves the caller's index onto the value; the loop's own increment then steps over it.
        // For "--port 4" at index 0 the next word examined is at index 2.
        return words[++i];
    }
    return std::nullopt;
}

bool StartsWith(const std::string& word, std::string_view name) {
    return word.compare(0, name.size(), name) == 0;
}

std::optional<int> TimeoutOf(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int already fails in from_chars, so the range test sees real values:
    // "86400" passes, while "0", "86401" and "60s" are refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > TesterCommandLine::kMaxTimeoutSeconds) {
        return std::nullopt;
    }
    return value;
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
            // A prefix test lets both "--host" and "--host=name" through; ValueOf then tells the
            // two spellings apart.
            if (StartsWith(word, option.name)) {
                std::optional<std::string> value = ValueOf(words, i, option.name);
                if (!value) {
                    error = std::string(option.name) + " needs a value";
                    return std::nullopt;
                }
                line.*option.field = *value;
                // Giving a host or a port is enough to choose console mode, even before a scenario
                // has been seen.
                line.console = taken = true;
            }
        }
        if (taken) {
            continue;
        }
        if (StartsWith(word, "--scenario")) {
            std::optional<std::string> value = ValueOf(words, i, "--scenario");
            // An empty name counts as a missing one here, while the host and port options accept
            // an empty value.
            if (!value || value->empty()) {
                error = "--scenario needs a name";
                return std::nullopt;
            }
            // Repeated options add up in the order given, unlike the host or port, where the last
            // one wins.
            line.scenarios.push_back(*value);
            line.console = true;
        } else if (StartsWith(word, "--timeout")) {
            const std::optional<std::string> value = ValueOf(words, i, "--timeout");
            const std::optional<int> seconds = value ? TimeoutOf(*value) : std::nullopt;
            if (!seconds) {
                error = "--timeout needs a number of seconds from 1 to " +
                        std::to_string(kMaxTimeoutSeconds);
                return std::nullopt;
            }
            line.timeoutSeconds = *seconds;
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
    // The time-out and the password file do not set console, so they may come without a scenario
    // and leave the window to open.
    if (line.console && line.scenarios.empty()) {
        error = "no --scenario given";
        return std::nullopt;
    }
    return line;
}

const char* TesterCommandLine::Usage() {
    // The limits and exit statuses are written out by hand: 86400, 60 and 0 to 3 must follow
    // kMaxTimeoutSeconds, kDefaultTimeoutSeconds and the kExit constants when those change.
    return "Usage: KV5ManTester [--password-file FILE]\n"
           "       KV5ManTester --version\n"
           "       KV5ManTester [--host H] [--port N] --scenario NAME [--scenario NAME ...]\n"
           "                    [--password-file FILE] [--timeout SECONDS]\n"
           "\n"
           "Without a scenario the tester's window opens. With them, each scenario runs in\n"
           "order and every call is printed with its status, and a failure with its reason\n"
           "and what to try. While the manager waits for the person at its screen (its\n"
           "connect dialog, a question), the tester says so. The exit status is 0 when\n"
           "nothing failed, 1 when something did, 2 for a wrong command line and 3 when a\n"
           "call got no answer within the time-out.\n"
           "\n"
           "  --host H        the manager's computer: \\\\localhost or localhost for this one,\n"
           "                  else a name or name:port (its token from [RemoteHosts]);\n"
           "                  default \\\\localhost\n"
           "  --port N        the device's COM port, 1 to 16; default 1\n"
           "  --scenario NAME connect, port, send:COMMAND, config, test-check,\n"
           "                  connect-print-disconnect, on-off\n"
           "  --password-file FILE\n"
           "                  the cashier password, the file's first line; else the\n"
           "                  environment's KV5_TESTER_PASSWORD, else the factory's\n"
           "                  0000000000\n"
           "  --timeout SECONDS\n"
           "                  how long to wait for the answer to each call, 1 to 86400;\n"
           "                  default 60\n";
}

}  // namespace kv5::tester
