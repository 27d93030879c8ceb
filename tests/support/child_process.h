#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wait_until.h"

namespace kv5::test {

// A program a test runs as a process of its own. Its standard input is a pipe the test
// writes; its standard output and error are read into Out() and Err() whenever the test
// waits on it, unless they are sent to files. Whatever the test does, the child does not
// outlive it: the destructor asks it to stop, kills it if it will not, and reaps it.
class ChildProcess {
public:
    struct Result {
        bool finished = false;  // exited by itself within the bound
        int exitCode = -1;      // when it exited; -1 when killed by a signal
        std::string out;
        std::string err;
    };

    ChildProcess(std::string program, std::vector<std::string> args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Before Start: added to (or replacing in) the environment the test runs with.
    ChildProcess& SetEnv(const std::string& name, const std::string& value);
    // Before Start: the variable is left out of the child's environment.
    ChildProcess& UnsetEnv(const std::string& name);
    // Before Start: standard output or error goes into the file, not to Out() or Err().
    ChildProcess& OutputTo(std::string path);
    ChildProcess& ErrorsTo(std::string path);

    // Throws when the program cannot be started.
    void Start();
    // Starts it, gives it the input and its end, and waits for it to exit. A child still
    // running at the bound is killed, so that a hanging program fails its test instead of
    // stopping the suite.
    Result Run(std::string_view input, std::chrono::milliseconds bound);

    // To its standard input; false when it no longer reads.
    bool Write(std::string_view text);
    void CloseInput();
    // Reads its outputs until standard output holds the text; false when the bound passed
    // or the child closed its output first.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds bound = kPatience);
    // Its exit status once it has exited, -1 if a signal killed it; nothing while it is
    // still running at the bound. What it wrote is in Out() and Err() by then.
    std::optional<int> WaitExit(std::chrono::milliseconds bound = kPatience);
    bool Running();
    void Signal(int number) const;

    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    std::vector<std::string> Environment() const;
    // Reads what its outputs hold until `done` or the bound.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds bound);
    bool ReadSome(int& fd, std::string& into);
    void DrainAll();
    void Stop();

    std::string program_;
    std::vector<std::string> args_;
    std::map<std::string, std::optional<std::string>> env_;
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    std::optional<int> status_;
};

}  // namespace kv5::test
