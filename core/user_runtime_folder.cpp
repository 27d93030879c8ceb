/*
 * Works out which folder the user's manager and its clients share, and judges what lies there by
 * type, owner and permission bits. Choose() tries the runtime directory, then a name in /tmp, then
 * the cache, and creates nothing. CheckFolder and CheckFile apply one rule through Check, and
 * LockHeld builds on it before testing the lock. No state is kept, so each answer reflects the
 * environment and file system at the moment of the call.
 */
#include "user_runtime_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kv5 {

namespace {

// Part of all three possible paths; programs built with different names would not find each other.
constexpr const char* kFolderName = "KV5Manager";

// Unset, empty and relative values all come back empty. A relative one would depend on each
// process's working directory, and two programs could end up in different folders.
std::string Absolute(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string Home() {
    const std::string home = Absolute("HOME");
    if (!home.empty()) {
        return home;
    }
    // getpwuid_r stores the strings in this buffer and `found` points to them, so the folder is
    // copied into the returned string before the buffer goes. `found` stays null when the user has
    // no entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "/";
}

std::string HostName() {
    // One byte more than gethostname may fill, so the name ends in a zero even if it was cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    std::string text(name);
    for (char& c : text) {
        // The name must remain a single path component; a slash would add a folder level.
        if (c == '/') {
            c = '_';
        }
    }
    return text;
}

// With HOME=/home/u, no XDG_CACHE_HOME and the host pc1 this gives
// /home/u/.cache/KV5Manager/run-pc1.
std::string Fallback() {
    std::string cache = Absolute("XDG_CACHE_HOME");
    if (cache.empty()) {
        cache = Home() + "/.cache";
    }
    return cache + "/" + kFolderName + "/run-" + HostName();
}

// A kind of file, as the trust rule looks at it.
struct Kind {
    mode_t type;
    const char* name;
};
constexpr Kind kFolderKind{S_IFDIR, "folder"};
constexpr Kind kFileKind{S_IFREG, "regular file"};

// The tests run from type to owner to mode, and `reason` names the first that fails. lstat looks
// at a link itself, not at its target. On Trusted the reason is cleared, which LockHeld relies on.
UserRuntimeFolder::Trust Check(const std::string& path, const Kind& kind, std::string& reason) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        reason = path + ": " + std::strerror(errno);
        // Missing means that the name does not exist; another error, such as a denied search of a
        // parent folder, counts as Untrusted.
        return errno == ENOENT ? UserRuntimeFolder::Trust::Missing
                               : UserRuntimeFolder::Trust::Untrusted;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = path + " is a symbolic link, not a " + kind.name;
    } else if ((st.st_mode & S_IFMT) != kind.type) {
        reason = path + " is not a " + std::string(kind.name);
    } else if (st.st_uid != ::geteuid()) {
        reason = path + " belongs to " + UserRuntimeFolder::OwnerName(st.st_uid) +
                 ", not to this user (" + UserRuntimeFolder::OwnerName(::geteuid()) + ")";
    } else if ((st.st_mode & 077) != 0) {
        // Four octal digits and the final zero fit. A folder of mode 0755 gets here because 0755 &
        // 077 is 055.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        reason = path + " is open to other users (mode " + mode + ")";
    } else {
        reason.clear();
        return UserRuntimeFolder::Trust::Trusted;
    }
    return UserRuntimeFolder::Trust::Untrusted;
}

// /tmp's name is usable while nobody else has taken it: missing, or a real folder of ours
// (the manager closes one of ours that was opened up, before it writes there).
bool Usable(const std::string& path, std::string& reason) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        return true;
    }
    // The type or the owner is wrong here, so Check is called for its wording and its verdict is
    // not needed.
    Check(path, kFolderKind, reason);
    return false;
}

}  // namespace

// An absolute XDG_RUNTIME_DIR settles the choice without a look at the disk. Otherwise user 1000
// gets /tmp/KV5Manager-1000 while that name is usable. As this depends on what /tmp holds, two
// calls may differ.
UserRuntimeFolder::Choice UserRuntimeFolder::Choose() {
    const std::string runtime = Absolute("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        return {runtime + "/" + kFolderName, {}};
    }
    const std::string shared =
        "/tmp/" + std::string(kFolderName) + "-" + std::to_string(::geteuid());
    std::string reason;
    if (Usable(shared, reason)) {
        return {shared, {}};
    }
    return {Fallback(), reason};
}

UserRuntimeFolder::Trust UserRuntimeFolder::CheckFolder(const std::string& path,
                                                        std::string& reason) {
    return Check(path, kFolderKind, reason);
}

UserRuntimeFolder::Trust UserRuntimeFolder::CheckFile(const std::string& path,
                                                      std::string& reason) {
    return Check(path, kFileKind, reason);
}

bool UserRuntimeFolder::LockHeld(const std::string& folder, std::string& reason) {
    const std::string path = folder + "/lock";
    if (CheckFolder(folder, reason) != Trust::Trusted) {
        return false;
    }
    // O_NOFOLLOW makes a link at this name fail to open, and O_NONBLOCK keeps the open from
    // waiting on a pipe that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // The checks below use the descriptor, so they judge the very file whose lock is tested. The
    // test asks for a shared lock without waiting: an exclusive holder makes it fail with
    // EWOULDBLOCK, while two clients testing at once do not mistake each other for a manager.
    bool held = false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        reason = path + " is not a private file of this user";
    } else if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        // Nobody holds it: what the folder holds was left by a manager that has ended.
        ::flock(fd, LOCK_UN);
        reason = "no manager holds " + path + ": the files beside it are stale";
    } else if (errno == EWOULDBLOCK) {
        // `reason` is already empty from the folder check.
        held = true;
    } else {
        reason = "cannot test the lock " + path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return held;
}

// A uid without an account entry still gives a usable text, "uid 1000" with no name.
std::string UserRuntimeFolder::OwnerName(unsigned uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    std::string text = "uid " + std::to_string(uid);
    if (found != nullptr && found->pw_name != nullptr) {
        text += std::string(" (") + found->pw_name + ")";
    }
    return text;
}

}  // namespace kv5
