/*
 * Makes private folders and reads and writes small files in them, checking ownership on an open
 * descriptor so that the object checked is the one used. EnsureFolder prepares the folder,
 * WriteAtomically replaces a file through a temporary neighbour, and ReadOwn returns a file's text
 * only if it is regular and this user's. Nothing is shared between calls; EnsureFolder and
 * WriteAtomically report failure as false with a text, ReadOwn as an empty optional.
 */
#include "private_files.h"

#include "user_runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv5 {

namespace {

constexpr mode_t kPrivateFolder = 0700;

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The folders above `dir` that are missing, made as private as the folder itself: the
// fallback runtime folder may be the first thing in the user's cache.
bool EnsureParents(const std::string& dir, std::string& error) {
    // The search starts at 1 to skip the root's slash. "/a/b/c" makes /a and /a/b and leaves c to
    // the caller.
    for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        const std::string parent = dir.substr(0, slash);
        if (::mkdir(parent.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
            error = Reason("cannot create the folder", parent);
            return false;
        }
    }
    return true;
}

}  // namespace

bool PrivateFiles::EnsureFolder(const std::string& dir, std::string& error, bool makeParents) {
    if (::mkdir(dir.c_str(), kPrivateFolder) != 0 && errno == ENOENT && makeParents &&
        EnsureParents(dir, error)) {
        ::mkdir(dir.c_str(), kPrivateFolder);
    }
    struct stat seen {};
    // Decides by what is there now, whether mkdir made it or it already existed. lstat reports a
    // link as a link instead of following it.
    if (::lstat(dir.c_str(), &seen) != 0) {
        error = Reason("cannot create the folder", dir);
        return false;
    }
    if (S_ISLNK(seen.st_mode) || !S_ISDIR(seen.st_mode)) {
        error = dir + (S_ISLNK(seen.st_mode) ? " is a symbolic link" : " is not a folder") +
                ", which this user did not make: another account may have planted it";
        return false;
    }
    if (seen.st_uid != ::geteuid()) {
        error = "the folder " + dir + " belongs to " + UserRuntimeFolder::OwnerName(seen.st_uid) +
                ", not to this user: another account made it first";
        return false;
    }
    // A link put in place since lstat makes this open fail. From here on the descriptor holds one
    // folder, whatever happens to its name.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = Reason("cannot open the folder", dir);
        return false;
    }
    struct stat st {};
    // The same folder as the one looked at, still ours.
    bool ok = ::fstat(fd, &st) == 0 && st.st_ino == seen.st_ino && st.st_dev == seen.st_dev &&
              st.st_uid == ::geteuid();
    // Mode 0755 has bits within 077 and is narrowed to 0700 through the descriptor; 0700 is left
    // alone.
    if (!ok) {
        error = "the folder " + dir + " was replaced while it was checked";
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, kPrivateFolder) != 0) {
        error = Reason("cannot make the folder private", dir);
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool PrivateFiles::WriteAtomically(const std::string& path, const std::string& text,
                                   std::string& error) {
    std::string pattern = path + ".XXXXXX";
    // mkostemp overwrites the X's in place, so it needs a writable, terminated buffer, which then
    // holds the name for rename and unlink.
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        error = Reason("cannot create", pattern);
        return false;
    }
    // The data is flushed before the rename, so that a crash should not leave the final name on
    // unwritten content.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // Closed even after a failed write; a close error counts too, since some file systems report
    // late write errors there.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.data(), path.c_str()) != 0) {
        error = Reason("cannot write", path);
        ::unlink(temp.data());
        return false;
    }
    return true;
}

std::optional<std::string> PrivateFiles::ReadOwn(const std::string& path, std::size_t maxSize,
                                                 int* openError) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // An empty result with 0 here means the file opened but was refused, too large or unreadable.
    if (openError != nullptr) {
        *openError = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // Set before reading, so an empty file gives an empty text rather than nothing.
        text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n < 0) {
                    text.reset();
                }
                break;
            }
            text->append(buffer, static_cast<std::size_t>(n));
            // Checked after each block, so at most one buffer beyond maxSize is held. Exactly
            // maxSize bytes still pass.
            if (text->size() > maxSize) {
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

}  // namespace kv5
