#pragma once

#include <string>
#include <vector>

namespace kv5::test {

// What a running manager keeps in its runtime folder for its local clients, made by a
// test: the folder (0700), the token and endpoint files (0600, one URL a line) and the
// instance lock, held while this object lives unless the test lets go of it, as a manager
// that ended would.
class ManagerFiles {
public:
    ManagerFiles(std::string folder, const std::string& token,
                 const std::vector<std::string>& urls);
    ~ManagerFiles();
    ManagerFiles(const ManagerFiles&) = delete;
    ManagerFiles& operator=(const ManagerFiles&) = delete;

    // The manager has ended: its files stay, its lock goes.
    void ReleaseLock();
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    int lock_ = -1;
};

}  // namespace kv5::test
