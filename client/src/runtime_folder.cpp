#include "runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace kv5::client {

namespace {

// A token is 64 hex digits and an address a line; anything much bigger is not ours.
constexpr std::size_t kMaxFile = 4096;

}  // namespace

std::string RuntimeFolder::Directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/KV5Manager";
    }
    return "/tmp/KV5Manager-" + std::to_string(::geteuid());
}

std::string RuntimeFolder::PathOf(std::string_view name) {
    return Directory() + "/" + std::string(name);
}

std::string RuntimeFolder::Read(std::string_view name) {
    const int fd = ::open(PathOf(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        static_cast<std::size_t>(st.st_size) <= kMaxFile) {
        text.resize(kMaxFile);
        const ssize_t n = ::read(fd, text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace kv5::client
