#include "sim_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "event_pump.h"

extern char** environ;

namespace kv5::shots {

namespace {

// The simulator links its line last, so a live link means it is ready; a stale link left by
// one that was killed points nowhere.
bool IsLiveLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
           ::stat(path.c_str(), &info) == 0;
}

std::string LogTail(const std::string& path) {
    constexpr std::streamoff kTail = 2000;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    in.seekg(size > kTail ? size - kTail : 0);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// In the child, between fork and exec: only calls that are safe there. The simulator ends
// with us even if we crash, so that no register is left playing behind a failed run.
[[noreturn]] void ExecSimulator(char* const* argv, const char* logPath, pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        ::_exit(127);  // we were gone before the request took
    }
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in >= 0 && out >= 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execve(argv[0], argv, environ);
    }
    ::_exit(127);
}

}  // namespace

SimDevice::SimDevice(const std::string& simPath, const std::string& folder, const std::string& name,
                     const std::string& model)
    : link_(folder + "/" + name) {
    Spawn(simPath, model, link_ + ".log");
    try {
        WaitReady();
    } catch (...) {
        Stop();
        throw;
    }
}

SimDevice::~SimDevice() {
    Stop();
}

void SimDevice::Spawn(const std::string& simPath, const std::string& model,
                      const std::string& logPath) {
    if (::access(simPath.c_str(), X_OK) != 0) {
        throw std::runtime_error("cannot run " + simPath + ": " + std::strerror(errno));
    }
    // The key at R: the register takes checks, and the information dialog says so.
    std::vector<std::string> args = {simPath, "--model", model,   "--link", link_,
                                     "--log", logPath,   "--key", "R"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ExecSimulator(argv.data(), logPath.c_str(), parent);
    }
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + simPath + ": " + std::strerror(errno));
    }
}

void SimDevice::WaitReady() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!IsLiveLink(link_)) {
        if (Ended()) {
            // The log goes with the scratch folder: what it says goes into the message.
            throw std::runtime_error("korvel-sim for " + link_ + " ended at start:\n" +
                                     LogTail(link_ + ".log"));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("korvel-sim did not make its line " + link_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SimDevice::Ended() {
    if (pid_ < 0) {
        return true;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
    }
    return false;
}

void SimDevice::Stop() {
    if (Ended()) {
        return;
    }
    // Asked first, so that it removes its link; killed if it will not go.
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace kv5::shots
