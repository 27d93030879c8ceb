#include "port_close_record.h"

#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "private_files.h"

namespace kv5 {

namespace {

constexpr const char* kManagerFolder = "/KV5Manager";
constexpr const char* kPortsFolder = "/ports";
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
    std::string error;  // a note that cannot be made only means the closer keeps the pause
    return (parent_.empty() || PrivateFiles::EnsureFolder(parent_, error)) &&
           PrivateFiles::EnsureFolder(folder_, error);
}

bool PortCloseRecord::NoteClosed(const std::string& devicePath) const {
    std::string error;
    return !folder_.empty() && EnsureFolders() &&
           PrivateFiles::WriteAtomically(FileOf(devicePath), std::to_string(Now()) + "\n", error);
}

// Errors lean towards the device: whatever cannot be read as a stamp of the past costs the
// full pause, never less; only a missing file means the line has rested long enough.
int PortCloseRecord::RemainingMs(const std::string& devicePath, int pauseMs) const {
    if (pauseMs <= 0 || folder_.empty()) {
        return 0;
    }
    int openError = 0;
    const std::optional<std::string> text =
        PrivateFiles::ReadOwn(FileOf(devicePath), kMaxStampText, &openError);
    if (openError == ENOENT) {
        return 0;
    }
    std::int64_t stamp = 0;
    const std::int64_t now = Now();
    if (!text || !ParseStamp(text->data(), text->size(), stamp) || stamp > now) {
        return pauseMs;
    }
    const std::int64_t left = static_cast<std::int64_t>(pauseMs) * kNsPerMs - (now - stamp);
    return left <= 0 ? 0 : static_cast<int>((left + kNsPerMs - 1) / kNsPerMs);
}

}  // namespace kv5
