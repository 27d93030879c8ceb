/*
 * Blocks the chosen signals for the calling thread and reads them from a signalfd instead. The
 * destructor restores the saved mask, so it belongs on the thread that constructed the object.
 */
#include "signal_watch.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kv5sim {

SignalWatch::SignalWatch(std::initializer_list<int> watched) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : watched) {
        sigaddset(&set, signal);
    }
    // Blocking comes first; an unblocked signal would take its normal action instead of waiting
    // for the descriptor.
    if (const int error = pthread_sigmask(SIG_BLOCK, &set, &previous_); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    fd_ = UniqueFd(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_) {
        // Saved before pthread_sigmask runs, which might change errno.
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
}

SignalWatch::~SignalWatch() {
    fd_.reset();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int SignalWatch::take() {
    signalfd_siginfo info{};
    if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return 0;
    }
    return static_cast<int>(info.ssi_signo);
}

}  // namespace kv5sim
