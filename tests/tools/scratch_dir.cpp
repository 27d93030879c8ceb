/*
 * Creates a uniquely named folder under the system's temporary path, writes files into it and
 * deletes the whole tree on destruction.
 */
#include "scratch_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kv5::ctl::test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv5ctl-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the name
    // is final only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code form does not throw on a failed removal; an exception leaving a destructor
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& text) const {
    const std::string path = PathOf(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace kv5::ctl::test
