/*
 * Gives access to the small files a running manager leaves in the user's runtime folder. Where the
 * folder is, whether it can be trusted and whether the lock is held are asked of
 * UserRuntimeFolder; Read adds its own checks on the opened file, and Advertised parses the
 * endpoint file on top of Read. Failures come back as empty results with an optional reason, not
 * as exceptions of this code's own.
 */
#include "runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "kv5/client/endpoint.h"
#include "kv5/client/error.h"
#include "user_runtime_folder.h"

namespace kv5::client {

namespace {

// A token is 64 hex digits and an address a line; anything much bigger is not ours.
constexpr std::size_t kMaxFile = 4096;

void Tell(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

}  // namespace

std::string RuntimeFolder::Directory() {
    return UserRuntimeFolder::Folder();
}

std::string RuntimeFolder::PathOf(std::string_view name) {
    return Directory() + "/" + std::string(name);
}

std::string RuntimeFolder::Read(std::string_view name, std::string* why) {
    const std::string folder = Directory();
    const std::string path = folder + "/" + std::string(name);
    std::string reason;
    // The folder comes first: in one that others can write to, a file could be swapped whatever
    // its own mode says.
    if (UserRuntimeFolder::CheckFolder(folder, reason) != UserRuntimeFolder::Trust::Trusted) {
        Tell(why, reason);
        return {};
    }
    // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps a FIFO put
    // there from hanging the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Called only for the reason it writes; the open has already failed.
        UserRuntimeFolder::CheckFile(path, reason);
        Tell(why, reason);
        return {};
    }
    std::string text;
    struct stat st {};
    // Looked at through the descriptor: what is read is what was checked.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0 && static_cast<std::size_t>(st.st_size) <= kMaxFile) {
        // The size check above makes one buffer of kMaxFile enough. It is then cut to what read
        // returned, and to nothing on an error.
        text.resize(kMaxFile);
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (text.empty()) {
            Tell(why, path + " is empty");
        }
    } else if (UserRuntimeFolder::CheckFile(path, reason) == UserRuntimeFolder::Trust::Trusted) {
        Tell(why, path + " is too big to be the manager's");
    } else {
        Tell(why, reason);
    }
    ::close(fd);
    // Takes off line ends only, and all of them; "abc\r\n" gives "abc", while blanks stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

bool RuntimeFolder::ManagerRuns(std::string& why) {
    return UserRuntimeFolder::LockHeld(Directory(), why);
}

std::vector<Endpoint> RuntimeFolder::Advertised() {
    std::vector<Endpoint> urls;
    // An unreadable file reads as empty text, so the list is simply empty and the reason is
    // dropped.
    std::istringstream lines(Read("endpoint"));
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        // The try sits inside the loop so that one line Endpoint::Parse rejects does not lose the
        // addresses after it.
        try {
            if (!line.empty()) {
                urls.push_back(Endpoint::Parse(line));
            }
        } catch (const Error&) {
            // a line of a later manager's that this library does not know
        }
    }
    return urls;
}

}  // namespace kv5::client
