/*
 * Runs the simulator as a child process, with its standard error in a file. running() polls the
 * child and, once it has ended, keeps its exit status in status_; waitExit repeats that until the
 * time is up. The destructor ends a child that is still there.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "wait_until.h"

extern char** environ;

namespace kv5sim::test {

SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& stderrPath) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KORVEL_SIM_PATH));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = posix_spawn(&pid_, KORVEL_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno.
    if (error != 0) {
        throw std::runtime_error(std::string("cannot start korvel-sim: ") + std::strerror(error));
    }
}

SimProcess::~SimProcess() {
    // Already reaped, so the number may belong to another process by now and must not be
    // signalled.
    if (status_) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!waitExit()) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise stay a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

void SimProcess::signal(int number) const {
    ::kill(pid_, number);
}

bool SimProcess::running() {
    if (status_) {
        return false;
    }
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) {
        return true;
    }
    // -1 stands for an end by signal, which has no exit status.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return false;
}

std::optional<int> SimProcess::waitExit() {
    waitUntil([this] { return !running(); });
    return status_;
}

}  // namespace kv5sim::test
