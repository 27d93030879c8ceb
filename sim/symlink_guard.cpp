/*
 * Makes a symbolic link on construction and removes it on destruction if it still points to the
 * same target.
 */
#include "symlink_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kv5sim {
namespace {

void removeStaleLink(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself. stat would follow it, and a link whose target is gone would
    // look like a missing path.
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw std::system_error(errno, std::generic_category(), "lstat " + path);
    }
    if (!S_ISLNK(info.st_mode)) {
        throw std::runtime_error("refusing to replace " + path +
                                 ": it exists and is not a symbolic link");
    }
    if (unlink(path.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "unlink " + path);
    }
}

}  // namespace

SymlinkGuard::SymlinkGuard(std::string target, std::string path)
    : target_(std::move(target)), path_(std::move(path)) {
    // symlink never overwrites: with the old link still there it would fail with EEXIST.
    removeStaleLink(path_);
    if (symlink(target_.c_str(), path_.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "symlink " + path_);
    }
}

// Only our own link goes: another simulator may have taken the path over since.
SymlinkGuard::~SymlinkGuard() {
    char buffer[4096];
    const ssize_t size = readlink(path_.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating zero, so the length comes from size. A negative size means no
    // readable link, and nothing is removed.
    if (size >= 0 && std::string(buffer, static_cast<std::size_t>(size)) == target_) {
        unlink(path_.c_str());
    }
}

}  // namespace kv5sim
