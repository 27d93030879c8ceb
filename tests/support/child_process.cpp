/*
 * Runs a program through posix_spawn with its standard streams on pipes or files, and collects its
 * output while the test waits. Both waits go through Pump, which polls the output pipes and asks a
 * condition between reads. Running reaps the child without blocking and keeps its exit in status_;
 * once that is set, no more signals are sent, as the system may give the pid to another process. A
 * descriptor of -1 means closed or never opened throughout.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kv5::test {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks again at what cannot wake it: the child's exit.
constexpr int kSliceMs = 10;

// Resetting fd makes a second call harmless and keeps a reused descriptor number from being closed
// by mistake.
void Close(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The pointers lead into texts, which must outlive them and not change meanwhile. The closing null
// is how the spawned program's argument and environment lists end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) {
        out.push_back(t.data());
    }
    out.push_back(nullptr);
    return out;
}

// Both ends close on exec; the child gets its end through a dup2, which clears that flag.
std::array<int, 2> MakePipe() {
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    }
    return fds;
}

// Standard output or error: the write end of a new pipe, or the file.
void Redirect(posix_spawn_file_actions_t& actions, int target, const std::string& path,
              int& parentEnd, std::vector<int>& childEnds) {
    // The child opens the file itself and parentEnd stays -1, so Pump has nothing to read for this
    // stream.
    if (!path.empty()) {
        posix_spawn_file_actions_addopen(&actions, target, path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return;
    }
    // The read end does not block, so DrainAll can stop at an empty pipe even if some other
    // process still holds the write end. That end goes into childEnds for Start to close; a copy
    // left open here would keep the pipe from ever reaching its end.
    const auto fds = MakePipe();
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    parentEnd = fds[0];
    childEnds.push_back(fds[1]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], target);
}

// The child starts as from a shell, whatever this process blocks or ignores: a test that
// ignores SIGPIPE or blocks SIGTERM must not hand that on to the program it tests.
void DefaultSignals(posix_spawnattr_t& attr) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags posix_spawn would ignore the mask and the defaults set above.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args)
    : program_(std::move(program)), args_(std::move(args)) {}

ChildProcess::~ChildProcess() {
    // Before the closes, because Stop still reads the pipes while the child winds down.
    Stop();
    Close(inFd_);
    Close(outFd_);
    Close(errFd_);
}

ChildProcess& ChildProcess::SetEnv(const std::string& name, const std::string& value) {
    env_[name] = value;
    return *this;
}

ChildProcess& ChildProcess::UnsetEnv(const std::string& name) {
    // An empty optional marks the name as removed: Environment drops the inherited entry and adds
    // none.
    env_[name] = std::nullopt;
    return *this;
}

ChildProcess& ChildProcess::OutputTo(std::string path) {
    outPath_ = std::move(path);
    return *this;
}

ChildProcess& ChildProcess::ErrorsTo(std::string path) {
    errPath_ = std::move(path);
    return *this;
}

std::vector<std::string> ChildProcess::Environment() const {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Names set or unset here are left out of the inherited entries, so none appears twice.
        // The name is what stands before the first '='.
        if (env_.count(entry.substr(0, entry.find('='))) == 0) {
            out.push_back(entry);
        }
    }
    for (const auto& [name, value] : env_) {
        if (value) {
            out.push_back(name + "=" + *value);
        }
    }
    return out;
}

void ChildProcess::Start() {
    // Writing to a child that has gone must fail the write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<std::string> envp = Environment();
    // Taken once both lists are complete, since a growing vector would move its strings and leave
    // the pointers dangling.
    std::vector<char*> argvPtrs = Pointers(argv);
    std::vector<char*> envpPtrs = Pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    DefaultSignals(attr);
    const auto input = MakePipe();
    inFd_ = input[1];
    std::vector<int> childEnds{input[0]};
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    Redirect(actions, STDOUT_FILENO, outPath_, outFd_, childEnds);
    Redirect(actions, STDERR_FILENO, errPath_, errFd_, childEnds);
    const int error =
        posix_spawn(&pid_, program_.c_str(), &actions, &attr, argvPtrs.data(), envpPtrs.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // Closed whether or not the spawn worked. With the read end of its input still open here, a
    // write to a child that has gone would not fail.
    for (int& fd : childEnds) {
        Close(fd);
    }
    // posix_spawn returns the error number instead of setting errno. With pid_ at -1, Running and
    // Signal treat the child as never started.
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + program_ + ": " + std::strerror(error));
    }
}

ChildProcess::Result ChildProcess::Run(std::string_view input, std::chrono::milliseconds bound) {
    Start();
    // The result is not checked, as a program may rightly exit without reading all its input.
    Write(input);
    CloseInput();
    Result result;
    result.finished = WaitExit(bound).has_value();
    if (!result.finished) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child and collects what it had written, so the result still shows its
        // output.
        WaitExit(kPatience);
    }
    result.exitCode = result.finished ? *status_ : -1;
    result.out = out_;
    result.err = err_;
    return result;
}

bool ChildProcess::Write(std::string_view text) {
    while (!text.empty() && inFd_ >= 0) {
        const ssize_t put = ::write(inFd_, text.data(), text.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
    return text.empty();
}

void ChildProcess::CloseInput() {
    Close(inFd_);
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds bound) {
    const auto found = [&] { return out_.find(text) != std::string::npos; };
    // Stops early once the output is closed, as no more text can come; found is asked again
    // because the last read may have brought it.
    Pump([&] { return found() || outFd_ < 0; }, bound);
    return found();
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds bound) {
    // Reading while waiting keeps a talkative child from blocking on a full pipe and so never
    // exiting.
    Pump([this] { return !Running(); }, bound);
    if (Running()) {
        return std::nullopt;
    }
    // Everything it wrote is in the pipes now.
    DrainAll();
    return status_;
}

bool ChildProcess::Running() {
    // The test on pid_ also keeps -1 from waitpid, which would take it to mean any child of this
    // process.
    if (status_ || pid_ <= 0) {
        return false;
    }
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) {
        return true;
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return false;
}

void ChildProcess::Signal(int number) const {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, number);
    }
}

bool ChildProcess::Pump(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // poll skips negative descriptors, so with both outputs closed it simply sleeps for the
        // slice.
        std::array<pollfd, 2> fds{{{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}}};
        const int timeout = static_cast<int>(std::min<long long>(left.count(), kSliceMs));
        if (::poll(fds.data(), fds.size(), timeout) > 0) {
            // Any event counts, not just POLLIN: a hang-up must reach ReadSome, which sees the end
            // and closes the descriptor.
            if (fds[0].revents != 0) {
                ReadSome(outFd_, out_);
            }
            if (fds[1].revents != 0) {
                ReadSome(errFd_, err_);
            }
        }
    }
    return true;
}

// False when nothing more is there for now, or, with the end closed, at its end.
bool ChildProcess::ReadSome(int& fd, std::string& into) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n < 0 && errno == EAGAIN) {
        return false;
    }
    Close(fd);
    return false;
}

void ChildProcess::DrainAll() {
    while (outFd_ >= 0 && ReadSome(outFd_, out_)) {
    }
    while (errFd_ >= 0 && ReadSome(errFd_, err_)) {
    }
}

void ChildProcess::Stop() {
    if (!Running()) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!WaitExit(kPatience)) {
        ::kill(pid_, SIGKILL);
        // A blocking wait will do here, as SIGKILL cannot be caught or ignored.
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = -1;
    }
}

}  // namespace kv5::test
