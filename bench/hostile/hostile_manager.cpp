#include "hostile_manager.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <vector>

#include "proc_stats.h"
#include "wait_until.h"

namespace kv5::bench {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartBound = 10s;
// The manager's own bound for its ports' ends, and a little more.
constexpr auto kEndBound = 35s;
constexpr char kPrlimit[] = "/usr/bin/prlimit";

std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

HostileManager::HostileManager(std::string managerPath, long descriptorLimit)
    : managerPath_(std::move(managerPath)), descriptorLimit_(descriptorLimit) {}

HostileManager::~HostileManager() {
    if (process_ != nullptr && process_->Running()) {
        process_->Signal(SIGTERM);
        process_->WaitExit(kEndBound);
    }
}

bool HostileManager::Start() {
    // No ports: the tills call members that never reach a device. Nothing of [Automation]
    // but the port, so that every bound is the one a till's machine has.
    const std::string config =
        folder_.Write("kv5.conf", "[CurrentConfig]\nSaveToLog=0\n[Automation]\nPort=0\n");
    const std::string run = folder_.PathOf("run");
    ::mkdir(run.c_str(), 0700);
    std::vector<std::string> args = {"--config", config, "--headless"};
    std::string program = managerPath_;
    if (descriptorLimit_ > 0) {
        // prlimit execs the manager in its own process: the pid stays the manager's.
        const std::string limit = std::to_string(descriptorLimit_);
        args.insert(args.begin(), {"--nofile=" + limit + ":" + limit, "--", managerPath_});
        program = kPrlimit;
    }
    process_ = std::make_unique<test::ChildProcess>(program, args);
    process_->SetEnv("XDG_RUNTIME_DIR", run)
        .SetEnv("XDG_STATE_HOME", folder_.PathOf("state"))
        .SetEnv("XDG_CONFIG_HOME", folder_.PathOf("config"))
        .SetEnv("XDG_DATA_HOME", folder_.PathOf("data"))
        .UnsetEnv("DISPLAY")
        .UnsetEnv("WAYLAND_DISPLAY")
        .OutputTo(folder_.PathOf("manager.out"))
        .ErrorsTo(folder_.PathOf("manager.err"));
    process_->Start();
    if (!test::WaitUntil([this] { return ReadPublished(); }, kStartBound)) {
        std::fprintf(stderr, "the manager did not publish its address: %s\n%s\n",
                     folder_.Read("manager.out").c_str(), folder_.Read("manager.err").c_str());
        return false;
    }
    pid_ = test::ProcStats::ChildNamed("KV5ManagerPlus");
    return pid_ > 0;
}

// The endpoint's first line and the token, once both are written.
bool HostileManager::ReadPublished() {
    const std::string published = folder_.PathOf("run/KV5Manager/");
    url_ = FirstLine(published + "endpoint");
    token_ = FirstLine(published + "token");
    std::smatch match;
    if (token_.empty() || !std::regex_search(url_, match, std::regex(":(\\d+)/?$"))) {
        return false;
    }
    port_ = static_cast<std::uint16_t>(std::stoi(match[1]));
    return port_ != 0;
}

long HostileManager::DescriptorLimit() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/limits");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Max open files", 0) == 0) {
            long soft = -1;
            std::sscanf(line.c_str() + 14, "%ld", &soft);
            return soft;
        }
    }
    return -1;
}

}  // namespace kv5::bench
