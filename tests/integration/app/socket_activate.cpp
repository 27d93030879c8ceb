// Runs a program as systemd runs a socket unit's service:
//
//   socket_activate FD PROGRAM [ARGUMENT...]
//
// The listening socket inherited as descriptor FD becomes descriptor 3, LISTEN_FDS=1 and
// LISTEN_PID name this process, which then becomes PROGRAM.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    constexpr int kFirstPassedFd = 3;
    if (argc < 3) {
        std::fprintf(stderr, "usage: socket_activate FD PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int fd = std::atoi(argv[1]);
    if (fd != kFirstPassedFd) {
        if (::dup2(fd, kFirstPassedFd) < 0) {
            std::perror("socket_activate: dup2");
            return 1;
        }
        ::close(fd);
    }
    ::fcntl(kFirstPassedFd, F_SETFD, 0);
    ::setenv("LISTEN_FDS", "1", 1);
    ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
    ::unsetenv("LISTEN_FDNAMES");
    ::execv(argv[2], argv + 2);
    std::perror("socket_activate: exec");
    return 127;
}
