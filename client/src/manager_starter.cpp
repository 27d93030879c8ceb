#include "manager_starter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ini_section.h"
#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "member_table.h"

namespace kv5::client {

namespace {

constexpr const char* kProgId = "KV5Manager.Korvel5";
constexpr const char* kStartSwitch = "-Embedding";
// Loopback answers at once; a listener that takes longer is not one to wait for.
constexpr int kKnockMs = 500;

// Between fork and exec only what is safe in a child of a threaded process is done: the
// calls below are all async-signal-safe.
[[noreturn]] void ExecDetached(const char* path, char* const argv[], int devNull, int maxFd) {
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    // The client's sockets and files are none of the manager's business, and would be kept
    // open for as long as it runs.
    if (::close_range(3, ~0U, 0) != 0) {
        for (int fd = 3; fd < maxFd; ++fd) {
            ::close(fd);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) {
        ::sigaction(s, &standard, nullptr);  // refused for SIGKILL and SIGSTOP, as it should be
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(path, argv);
    ::_exit(127);
}

}  // namespace

std::vector<std::string> ManagerStarter::ClassesFiles() {
    constexpr const char* kRelative = "/Zelmar (JSC)/KV5Manager/classes.ini";
    std::vector<std::string> files;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data != nullptr && data[0] == '/') {
        files.push_back(std::string(data) + kRelative);
    } else if (home != nullptr && home[0] == '/') {
        files.push_back(std::string(home) + "/.local/share" + kRelative);
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list =
        dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t to = std::min(list.find(':', from), list.size());
        const std::string dir = list.substr(from, to - from);
        if (!dir.empty() && dir[0] == '/') {  // a relative entry names no folder: skipped
            files.push_back(dir + kRelative);
        }
        from = to + 1;
    }
    return files;
}

ManagerStarter::Registration ManagerStarter::Registered() {
    for (const std::string& file : ClassesFiles()) {
        if (::access(file.c_str(), F_OK) != 0) {
            continue;
        }
        const auto entries = IniSection::Read(file, kProgId);
        const auto value = [&](const char* key) {
            const auto it = entries.find(key);
            return it == entries.end() ? std::string() : it->second;
        };
        Registration registration{value("Server"), value("Endpoint"), {}};
        if (value("CLSID") != classids::kKorvel5) {
            return {{}, {}, "the class registration " + file + " is damaged or not the manager's"};
        }
        if (registration.server.empty() || registration.server[0] != '/') {
            // A program found by a search path is not one to start unasked.
            return {{}, {}, "the class registration " + file + " names no program by its path"};
        }
        return registration;
    }
    return {{}, {}, "no manager is registered (KV5ManagerPlus -Regserver registers one)"};
}

bool ManagerStarter::Knock(const std::string& endpoint) {
    Endpoint where;
    try {
        where = Endpoint::Parse(endpoint);
    } catch (const Error&) {
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, where.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(where.port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, where.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(where.port);
        length = sizeof *v6;
    } else {
        return false;  // the manager registers an address, never a name to look up
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    if (!accepted && errno == EINPROGRESS) {
        pollfd pending{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        accepted = ::poll(&pending, 1, kKnockMs) == 1 &&
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return accepted;
}

bool ManagerStarter::Activate(const Registration& registration) {
    if (registration.server.empty()) {
        return false;
    }
    return (!registration.endpoint.empty() && Knock(registration.endpoint)) ||
           Start(registration.server);
}

bool ManagerStarter::Start(const std::string& server) {
    std::vector<char> path(server.begin(), server.end());
    path.push_back('\0');
    std::string startSwitch = kStartSwitch;
    char* const argv[] = {path.data(), startSwitch.data(), nullptr};
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        return false;
    }
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;
    // Twice forked, so that the manager is nobody's child here: it outlives this process,
    // and is never left a zombie for it to reap.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            ExecDetached(path.data(), argv, devNull, maxFd);
        }
        ::_exit(0);
    }
    ::close(devNull);
    if (child < 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kv5::client
