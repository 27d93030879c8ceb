#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv5::tester {

// The tester's command line. Without --host, --port or --scenario it opens its dialog;
// with them it runs the scenarios in order, one line per call, for an engineer over ssh:
//
//   KV5ManTester --host H --port N --scenario NAME [--scenario NAME ...]
//                [--password-file FILE] [--timeout SECONDS]
//
// NAME is connect, port, send:CMD, config, test-check, connect-print-disconnect or on-off.
struct TesterCommandLine {
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailed = 1;
    static constexpr int kExitUsage = 2;
    static constexpr int kExitTimedOut = 3;
    static constexpr int kDefaultTimeoutSeconds = 60;
    static constexpr int kMaxTimeoutSeconds = 24 * 60 * 60;

    bool console = false;
    bool help = false;
    bool version = false;
    std::string host = "\\\\localhost";
    std::string port = "1";
    std::vector<std::string> scenarios;
    std::optional<std::string> passwordFile;
    // How long to wait for any one call's answer: the command line's default is
    // kDefaultTimeoutSeconds, the window's the client library's.
    std::optional<int> timeoutSeconds;

    // Nothing and the reason in `error` when the words are not a command line of ours.
    static std::optional<TesterCommandLine> Parse(const std::vector<std::string>& words,
                                                  std::string& error);
    static const char* Usage();
};

}  // namespace kv5::tester
