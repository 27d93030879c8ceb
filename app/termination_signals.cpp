/*
 * Blocks two signals and reads them from a descriptor that the event loop watches, handing the
 * first one to a callback. Block has to come first, since an unblocked signal would take its
 * default action instead of waiting to be read.
 */
#include "termination_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace kv5 {

namespace {

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void TerminationSignals::Block() {
    const sigset_t set = TerminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void(int)> received)
    : received_(std::move(received)) {
    const sigset_t set = TerminationSet();
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
}

TerminationSignals::~TerminationSignals() {
    // The notifier goes first, so it never watches a closed descriptor.
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TerminationSignals::Read() {
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (received_) {
            // Moved out and cleared before the call, so a further signal finds no callback and is
            // just read away, even if Read runs again during the call.
            const std::function<void(int)> once = std::move(received_);
            received_ = nullptr;
            once(static_cast<int>(info.ssi_signo));
        }
    }
}

}  // namespace kv5
