#pragma once

#include <string>

namespace kv5::ctl::test {

// A fresh folder for one test's files, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    // Writes the file and gives its path.
    std::string Write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

}  // namespace kv5::ctl::test
