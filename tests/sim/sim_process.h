#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kv5sim::test {

// A korvel-sim process started for a test. Whatever the test does, it does not outlive
// the test: the destructor asks it to stop, kills it if it will not, and reaps it.
class SimProcess {
public:
    // Runs the binary with args; its stderr goes to the file stderrPath.
    SimProcess(const std::vector<std::string>& args, const std::string& stderrPath);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    void signal(int number) const;
    // The exit status once the process has exited, waiting at most the bound; -1 if it
    // was killed by a signal, nothing if it is still running.
    std::optional<int> waitExit();
    bool running();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace kv5sim::test
