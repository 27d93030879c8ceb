#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kv5::ctl::test {

// Runs a program to its end with the given standard input, collecting both outputs. A child
// still running at the bound is killed, so a hanging program fails its test instead of
// stopping the suite.
class ChildProcess {
public:
    struct Result {
        bool finished = false;  // exited by itself within the bound
        int exitCode = -1;      // when it exited; -1 when killed by a signal
        std::string out;
        std::string err;
    };

    ChildProcess(std::string program, std::vector<std::string> args);
    // Added to (or replacing in) the environment the test runs with.
    ChildProcess& SetEnv(const std::string& name, const std::string& value);

    Result Run(const std::string& input, std::chrono::milliseconds bound);

private:
    std::vector<std::string> Environment() const;
    pid_t Start(int in, int out, int err) const;

    std::string program_;
    std::vector<std::string> args_;
    std::map<std::string, std::string> env_;
};

}  // namespace kv5::ctl::test
