/*
 * Picks one descriptor at construction and writes each text to it in full, or does nothing while
 * fd_ is -1.
 */
#include "tape.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv5sim {

Tape::Tape(const std::string& path) {
    if (path == kStandardOutput) {
        // Borrowed, not owned: file_ is left out of it.
        fd_ = STDOUT_FILENO;
    } else if (!path.empty()) {
        const std::string what = "cannot open the tape " + path;
        file_ = UniqueFd::checked(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644), what.c_str());
        fd_ = file_.get();
    }
}

std::string Tape::print(std::string_view text) {
    while (fd_ >= 0 && !text.empty()) {
        const ssize_t written = ::write(fd_, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // Part of the text may already be on the tape when this reason is returned.
            return written < 0 ? std::strerror(errno) : "nothing written";
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace kv5sim
