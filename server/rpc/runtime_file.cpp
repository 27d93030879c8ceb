/*
 * Puts a text in the user's runtime folder for as long as an object lives, and reads such files
 * back. Publish makes the folder, writes the file and only then builds the object, so an object
 * stands for a file that was written. Its destructor compares the file with the kept text before
 * removing it.
 */
#include "runtime_file.h"

#include <unistd.h>

#include "private_files.h"
#include "user_runtime_folder.h"

namespace kv5 {

namespace {

// Far more than any file published here; a bigger one is not ours.
constexpr std::size_t kMaxFileSize = 64 * 1024;

}  // namespace

std::string RuntimeFile::Directory() {
    return UserRuntimeFolder::Folder();
}

std::string RuntimeFile::FallbackReason() {
    return UserRuntimeFolder::Choose().fallbackReason;
}

std::unique_ptr<RuntimeFile> RuntimeFile::Publish(std::string_view name, std::string text,
                                                  std::string& error) {
    const std::string dir = Directory();
    if (!PrivateFiles::EnsureFolder(dir, error, true)) {
        return nullptr;
    }
    std::string path = dir + "/" + std::string(name);
    if (!PrivateFiles::WriteAtomically(path, text, error)) {
        return nullptr;
    }
    return std::unique_ptr<RuntimeFile>(new RuntimeFile(std::move(path), std::move(text)));
}

RuntimeFile::RuntimeFile(std::string path, std::string text)
    : path_(std::move(path)), text_(std::move(text)) {}

RuntimeFile::~RuntimeFile() {
    // Compared through ReadPath, not Read: Read strips line ends, so a text published with one
    // would not match and its file would stay.
    const std::optional<std::string> now = ReadPath(path_);
    if (now && *now == text_) {
        ::unlink(path_.c_str());
    }
}

std::optional<std::string> RuntimeFile::ReadPath(const std::string& path) {
    return PrivateFiles::ReadOwn(path, kMaxFileSize);
}

std::optional<std::string> RuntimeFile::Read(std::string_view name) {
    std::optional<std::string> text = ReadPath(Directory() + "/" + std::string(name));
    // "abc\r\n\n" gives "abc"; a file of line ends alone gives an empty string, not nothing.
    while (text && !text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
    return text;
}

}  // namespace kv5
