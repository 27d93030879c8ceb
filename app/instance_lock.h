#pragma once

#include <memory>
#include <string>

namespace kv5 {

// One manager per user: an exclusive flock on a file in the user's runtime folder, held for
// the manager's whole life. The kernel lets go of it when the process ends, however it ends,
// so a manager that crashed leaves no lock behind, and the token, address and socket files
// it left are known to be stale and are replaced by the next one that takes the lock.
class InstanceLock {
public:
    enum class Outcome { Taken, HeldByAnother, Failed };

    // The lock `dir`/lock, creating the folder (0700) and the file (0600) when needed.
    // nullptr unless Taken; with Failed the reason is in `error`: a folder that is another
    // account's (or a link) is refused before anything is created in it.
    static std::unique_ptr<InstanceLock> Take(const std::string& dir, Outcome& outcome,
                                              std::string& error);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}

    int fd_;
};

}  // namespace kv5
