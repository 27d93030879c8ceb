#include "sim_process.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <fstream>
#include <sstream>

namespace kv5::test {

namespace {

// Whether a Unix socket at `path` takes connections.
bool IsListening(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A link to something that exists: a stale link left by a simulator that was killed does
// not count.
bool IsLiveLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
           ::stat(path.c_str(), &info) == 0;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> extraArgs)
    : SimProcess(std::make_unique<TempFolder>("kv5-sim"), {}, std::move(extraArgs)) {}

SimProcess::SimProcess(const TempFolder& folder, std::vector<std::string> extraArgs)
    : SimProcess(nullptr, folder.Path(), std::move(extraArgs)) {}

SimProcess::SimProcess(std::unique_ptr<TempFolder> own, const std::string& dir,
                       std::vector<std::string> extraArgs)
    : own_(std::move(own)),
      dir_(own_ ? own_->Path() : dir),
      process_(KORVEL_SIM_PATH, Arguments(dir_, std::move(extraArgs))) {
    process_.OutputTo(dir_ + "/stdout").ErrorsTo(dir_ + "/stderr");
    process_.Start();
}

std::vector<std::string> SimProcess::Arguments(const std::string& dir,
                                               std::vector<std::string> extraArgs) {
    // A test that aborts (a sanitizer's report, a crash) skips the destructor that stops
    // the simulator: it stops itself when the test's process ends.
    std::vector<std::string> args = {
        "--link",    dir + "/tty",     "--log",        dir + "/sim.log",
        "--control", dir + "/control", "--parent-pid", std::to_string(::getpid())};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
}

std::string SimProcess::ReadFile(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SimProcess::WaitReady(std::chrono::milliseconds bound) {
    // The line comes up before the control socket listens: a test may talk to either at once.
    const auto ready = [this] { return IsLiveLink(LinkPath()) && IsListening(ControlPath()); };
    WaitUntil([&] { return ready() || !Running(); }, bound);
    return ready() && Running();
}

std::vector<std::string> SimProcess::Heard(bool withProbes) const {
    std::istringstream in(Log());
    std::vector<std::string> heard;
    for (std::string line; std::getline(in, line);) {
        const std::size_t rx = line.find(" RX ");
        if (rx != std::string::npos) {
            heard.push_back(line.substr(rx + 4));
        } else if (withProbes && line.find(" PROBE") != std::string::npos) {
            heard.push_back("PROBE");
        }
    }
    return heard;
}

std::vector<std::string> SimProcess::HeardStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (std::string& line : Heard()) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(std::move(line));
        }
    }
    return found;
}

}  // namespace kv5::test
