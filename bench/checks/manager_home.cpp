/*
 * Gives KV5ManagerPlus private folders and runs it there. The constructor redirects the XDG
 * variables of the whole process, so it has to run before a client connects or a child starts that
 * should see them. Configure writes the settings file that Start names on the command line, so it
 * comes first. Running looks only at the lock file, and so also sees a manager that something else
 * started in these folders.
 */
#include "manager_home.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kv5::bench {

namespace fs = std::filesystem;

// The XDG rules ask for a runtime folder open to its owner alone, hence mode 0700 whatever the
// umask gave. The LISTEN variables are systemd's socket hand-over; cleared, they cannot make a
// child take inherited descriptors for its own sockets.
ManagerHome::ManagerHome() {
    for (const char* dir : {"run", "config", "data", "state", "share"}) {
        fs::create_directories(folder_.PathOf(dir));
    }
    ::chmod(folder_.PathOf("run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", folder_.PathOf("run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", folder_.PathOf("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", folder_.PathOf("data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", folder_.PathOf("state").c_str(), 1);
    // A manager registered for the whole machine is not ours to start.
    ::setenv("XDG_DATA_DIRS", folder_.PathOf("share").c_str(), 1);
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
}

std::string ManagerHome::ConfigPath() const {
    return folder_.PathOf("config") + "/Zelmar (JSC)/KV5Manager.conf";
}

void ManagerHome::Configure(const std::vector<std::string>& links, bool protocolLog) {
    std::string text =
        std::string("[CurrentConfig]\nSaveToLog=") + (protocolLog ? "1" : "0") + "\n[Ports]\n";
    // Position decides the port number: links[0] becomes COM1, which clients open as port 1.
    for (std::size_t i = 0; i < links.size(); ++i) {
        text += "COM" + std::to_string(i + 1) + "=" + links[i] + "\n";
    }
    text += "[Automation]\nPort=0\n";
    // The stream does not create folders, so the parent must exist first. The temporary stream
    // closes at the end of its statement, so the text is on file before Start can read it.
    fs::create_directories(fs::path(ConfigPath()).parent_path());
    std::ofstream(ConfigPath()) << text;
}

std::unique_ptr<test::ChildProcess> ManagerHome::Start() const {
    auto manager = std::make_unique<test::ChildProcess>(
        KV5_MANAGER_PATH, std::vector<std::string>{"--config", ConfigPath()});
    manager->ErrorsTo(folder_.PathOf("manager.err"));
    manager->Start();
    // Waiting for this output lets the caller connect as soon as Start returns.
    if (!manager->WaitForOutput("listening on", std::chrono::seconds(10))) {
        std::fprintf(stderr, "the manager did not start: see %s\n",
                     folder_.PathOf("manager.err").c_str());
        return nullptr;
    }
    return manager;
}

bool ManagerHome::Register() const {
    test::ChildProcess reg(KV5_MANAGER_PATH, {"-Regserver"});
    const test::ChildProcess::Result result = reg.Run("", std::chrono::seconds(10));
    return result.finished && result.exitCode == 0;
}

bool ManagerHome::Running() const {
    const std::string lock = folder_.PathOf("run") + "/KV5Manager/lock";
    // Without O_CREAT a missing lock file stays missing and means that no manager runs.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // LOCK_NB makes the call fail at once when another process holds the lock. If it succeeds, the
    // lock is held only until the close below.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return taken;
}

}  // namespace kv5::bench
