/*
 * Reads the state file whole and replaces it through a rename, on plain POSIX descriptors. One
 * read or write call may move only part of the data, so both directions loop, and both repeat a
 * call that a signal interrupted.
 */
#include "state_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "unique_fd.h"

namespace kv5sim {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::optional<std::string> StateFile::read() const {
    UniqueFd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        // A missing file gives nullopt, while an empty one gives an empty string.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        fail("cannot read the state file " + path_);
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail("cannot read the state file " + path_);
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

void StateFile::write(std::string_view text) const {
    const std::string temporary = temporaryPath();
    {
        // O_TRUNC drops whatever an interrupted earlier write left in the temporary file.
        UniqueFd file = UniqueFd::checked(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
            ("cannot write the state file " + temporary).c_str());
        while (!text.empty()) {
            const ssize_t written = ::write(file.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                fail("cannot write the state file " + temporary);
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    // Reached only when write has accepted all the text; an exception above skips it, and path_
    // keeps its old contents.
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        fail("cannot replace the state file " + path_);
    }
}

}  // namespace kv5sim
