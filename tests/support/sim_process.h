#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace kv5::test {

// Runs korvel-sim in a scratch folder for one test, with its log and control socket there;
// killed and reaped on destruction.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> extraArgs = {}) {
        char tmpl[] = "/tmp/kv5-sim-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            return;
        }
        dir_ = tmpl;
        std::vector<std::string> args = {KORVEL_SIM_PATH, "--link",    LinkPath(),   "--log",
                                         LogPath(),       "--control", ControlPath()};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (!dir_.empty()) {
            std::system(("rm -rf '" + dir_ + "'").c_str());
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    std::string LinkPath() const { return dir_ + "/tty"; }
    std::string LogPath() const { return dir_ + "/sim.log"; }
    std::string ControlPath() const { return dir_ + "/control"; }
    std::string Dir() const { return dir_; }

    // The simulator creates its link last, so the link's appearance means it is ready.
    bool WaitReady(std::chrono::milliseconds bound = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        struct stat st {};
        while (std::chrono::steady_clock::now() < deadline) {
            if (::stat(LinkPath().c_str(), &st) == 0) {
                return true;
            }
            int status = 0;
            if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the file system
        }
        return false;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace kv5::test
