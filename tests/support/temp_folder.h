#pragma once

#include <string>
#include <string_view>

namespace kv5::test {

// A fresh folder under the system's temporary folder for one test's files: links, sockets,
// logs, settings and scripts. It is removed with everything in it when the test is done.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "kv5-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const;
    // Writes the file, replacing what was there, and gives its path.
    std::string Write(std::string_view name, std::string_view text) const;
    // The file's whole text; empty when it cannot be read.
    std::string Read(std::string_view name) const;

private:
    std::string path_;
};

}  // namespace kv5::test
