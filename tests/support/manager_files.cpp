/*
 * Lays out a runtime folder with a token file, an endpoint file and a lock file, then holds an
 * flock through lock_ until ReleaseLock or the destructor closes it. The modes are set again by
 * chmod, so neither the umask nor an existing folder changes them.
 */
#include "manager_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace kv5::test {

namespace {

void WritePrivate(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
    ::chmod(path.c_str(), 0600);
}

}  // namespace

ManagerFiles::ManagerFiles(std::string folder, const std::string& token,
                           const std::vector<std::string>& urls)
    : folder_(std::move(folder)) {
    ::mkdir(folder_.c_str(), 0700);
    ::chmod(folder_.c_str(), 0700);
    std::string lines;
    for (const std::string& url : urls) {
        lines += url + "\n";
    }
    WritePrivate(folder_ + "/token", token + "\n");
    WritePrivate(folder_ + "/endpoint", lines);
    lock_ = ::open((folder_ + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::fchmod(lock_, 0600);
    ::flock(lock_, LOCK_EX | LOCK_NB);
}

ManagerFiles::~ManagerFiles() {
    ReleaseLock();
}

void ManagerFiles::ReleaseLock() {
    if (lock_ >= 0) {
        ::close(lock_);
        // Keeps the destructor from closing the same number again after an explicit release.
        lock_ = -1;
    }
}

}  // namespace kv5::test
