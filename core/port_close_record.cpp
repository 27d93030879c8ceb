#include "port_close_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kv5 {

namespace {

constexpr const char* kManagerFolder = "/KV5Manager";
constexpr const char* kPortsFolder = "/ports";
constexpr mode_t kPrivateFolder = 0700;
constexpr std::int64_t kNsPerMs = 1'000'000;
// A stamp is at most 19 digits and a line end; anything longer is not one of ours.
constexpr std::size_t kMaxStampText = 32;
// File names stay well below NAME_MAX; a longer device path is named by its start and a hash.
constexpr std::size_t kMaxFileName = 200;
constexpr std::size_t kKeptWhenHashed = 150;

bool SafeInName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// The folder must be the user's own and closed to everybody else; one that is the user's
// but was opened up by hand is closed again.
bool EnsureFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), kPrivateFolder) != 0 && errno != EEXIST) {
        return false;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0) {
        ok = ::fchmod(fd, kPrivateFolder) == 0;
    }
    ::close(fd);
    return ok;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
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

// Decimal digits with an optional line end; false for anything else or a value past 64 bits.
bool ParseStamp(const char* text, std::size_t size, std::int64_t& stamp) {
    if (size > 0 && text[size - 1] == '\n') {
        --size;
    }
    if (size == 0 || size > 19) {
        return false;
    }
    std::int64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        const int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10) {
            return false;
        }
        value = value * 10 + digit;
    }
    stamp = value;
    return true;
}

// The stamp in the file, or false when there is no trustworthy one: not a regular file of
// this user, unreadable, or not a number.
bool ReadStamp(int fd, std::int64_t& stamp) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    char text[kMaxStampText];
    std::size_t size = 0;
    while (size < sizeof text) {
        const ssize_t n = ::read(fd, text + size, sizeof text - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return ParseStamp(text, size, stamp);
        }
        size += static_cast<std::size_t>(n);
    }
    return false;
}

}  // namespace

PortCloseRecord::PortCloseRecord(const std::string& folder) {
    if (!folder.empty()) {
        folder_ = folder;
        return;
    }
    // Only an absolute runtime folder is the user's own; without one there is no place that
    // is both private and emptied at boot, and the closer keeps the pause itself.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        parent_ = std::string(runtime) + kManagerFolder;
        folder_ = parent_ + kPortsFolder;
    }
}

std::string PortCloseRecord::DevicePathOf(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : path;
}

// The key is the device path with every byte but letters, digits, '_' and '-' written as
// %XX: no '/' and no "." or ".." can come out of it, so no port name, however it was made
// up, reaches outside the folder, and two different paths never share a name. '%' alone
// (the empty path) and '~' (a hashed long path) cannot come out of the encoding either.
std::string PortCloseRecord::FileNameOf(const std::string& devicePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : devicePath) {
        if (SafeInName(c)) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 0xF];
        }
    }
    if (name.empty()) {
        return "%";
    }
    if (name.size() > kMaxFileName) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(Fnv1a(devicePath)));
        name = name.substr(0, kKeptWhenHashed) + "~" + hash;
    }
    return name;
}

std::string PortCloseRecord::FileOf(const std::string& devicePath) const {
    return folder_ + "/" + FileNameOf(devicePath);
}

std::int64_t PortCloseRecord::Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool PortCloseRecord::EnsureFolders() const {
    return (parent_.empty() || EnsureFolder(parent_)) && EnsureFolder(folder_);
}

// Written under a temporary name and renamed into place, so a reader never sees half a
// stamp, and a link planted under the final name is replaced rather than written through.
bool PortCloseRecord::NoteClosed(const std::string& devicePath) const {
    if (folder_.empty() || !EnsureFolders()) {
        return false;
    }
    const std::string path = FileOf(devicePath);
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, std::to_string(Now()) + "\n");
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.data(), path.c_str()) != 0) {
        ::unlink(temp.data());
        return false;
    }
    return true;
}

// Errors lean towards the device: whatever cannot be read as a stamp of the past costs the
// full pause, never less; only a missing file means the line has rested long enough.
int PortCloseRecord::RemainingMs(const std::string& devicePath, int pauseMs) const {
    if (pauseMs <= 0 || folder_.empty()) {
        return 0;
    }
    const int fd = ::open(FileOf(devicePath).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : pauseMs;
    }
    std::int64_t stamp = 0;
    const bool read = ReadStamp(fd, stamp);
    ::close(fd);
    const std::int64_t now = Now();
    if (!read || stamp > now) {
        return pauseMs;
    }
    const std::int64_t left = static_cast<std::int64_t>(pauseMs) * kNsPerMs - (now - stamp);
    return left <= 0 ? 0 : static_cast<int>((left + kNsPerMs - 1) / kNsPerMs);
}

}  // namespace kv5
