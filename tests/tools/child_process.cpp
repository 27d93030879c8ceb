/*
 * Runs a child program over three pipes: Run starts it, writes its input and closes that end so
 * that the child meets end of file, then polls both outputs until they close or the deadline
 * passes. A child not done by then is killed, and waitpid reaps it in either case. The parent must
 * close its copies of the child's ends after the fork, because an output reads as ended only when
 * no process holds its write end.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kv5::ctl::test {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends close on destruction; the parent closes the child's ends at once.
class Pipe {
public:
    Pipe() {
        // O_CLOEXEC keeps these descriptors out of the executed program; the copies dup2 puts on
        // 0, 1 and 2 do not carry the flag and stay open.
        if (::pipe2(fds_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            // Marks the end as closed, so the destructor does not close it again, by when the
            // number may belong to another file.
            fd = -1;
        }
    }
    int fds_[2] = {-1, -1};
};

// The pointers lead into the strings of texts, which must outlive them unchanged; execve needs the
// closing null in both of its arrays.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) {
        out.push_back(t.data());
    }
    out.push_back(nullptr);
    return out;
}

// Reads what is there; false at end of file or on an error.
bool Drain(int fd, std::string& into) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
    }
    return n > 0 || (n < 0 && errno == EINTR);
}

// Collects both outputs until both are closed or the deadline passes.
bool Collect(int out, int err, ChildProcess::Result& result, Clock::time_point deadline) {
    // Both outputs are watched together: reading one to its end first could leave the child
    // blocked on the other's full pipe.
    std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
    std::string* into[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 ||
            ::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
            return false;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up sets revents as data does; reading then takes what remains and at last
            // returns 0, which ends that output.
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !Drain(fds[i].fd, *into[i])) {
                // poll skips a negative descriptor, so the other output can still be collected.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args)
    : program_(std::move(program)), args_(std::move(args)) {}

ChildProcess& ChildProcess::SetEnv(const std::string& name, const std::string& value) {
    env_[name] = value;
    return *this;
}

std::vector<std::string> ChildProcess::Environment() const {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name is the part before '=': with LANG in env_, an inherited "LANG=C" is left out
        // here and the new value added below, so the name comes once.
        if (env_.count(entry.substr(0, entry.find('='))) == 0) {
            out.push_back(entry);
        }
    }
    for (const auto& [name, value] : env_) {
        out.push_back(name + "=" + value);
    }
    return out;
}

pid_t ChildProcess::Start(int in, int out, int err) const {
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), args_.begin(), args_.end());
    // The arrays are built before the fork, since another thread may hold the heap's lock at that
    // moment and the child could then never allocate.
    std::vector<std::string> envp = Environment();
    std::vector<char*> argvPtrs = Pointers(argv);
    std::vector<char*> envpPtrs = Pointers(envp);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(program_.c_str(), argvPtrs.data(), envpPtrs.data());
        ::_exit(127);
    }
    return pid;
}

ChildProcess::Result ChildProcess::Run(const std::string& input, std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    Pipe in, out, err;
    const pid_t pid = Start(in.Read(), out.Write(), err.Write());
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();
    // Scripts are far smaller than a pipe's buffer, so this never waits for the child.
    ::signal(SIGPIPE, SIG_IGN);
    (void)!::write(in.Write(), input.data(), input.size());
    in.CloseWrite();

    Result result;
    result.finished = pid > 0 && Collect(out.Read(), err.Read(), result, deadline);
    // After a failed fork pid is -1, and kill with -1 would signal every process the user may
    // signal. The result then keeps finished false and exitCode -1.
    if (pid > 0 && !result.finished) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace kv5::ctl::test
