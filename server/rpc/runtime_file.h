#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv5 {

// A small file the running manager publishes for the local clients of the same user, such
// as the token they must show: written at start, removed at the end.
//
// The files live in the user's runtime folder, $XDG_RUNTIME_DIR/KV5Manager, which only the
// user can enter (0700); the files are 0600 as well. Without an absolute XDG_RUNTIME_DIR
// (a session started without a login manager) the folder is /tmp/KV5Manager-<uid> while
// that is missing or a real folder of the user's, else a folder in the user's cache: see
// UserRuntimeFolder, whose rule the clients follow too.
//
// A file is written to a temporary name and renamed into place, so a client never reads a
// half-written token, and a file left by a manager that was killed is simply replaced.
class RuntimeFile {
public:
    // Writes `text` to the file `name` of the folder, creating the folder when needed.
    // nullptr, with the reason in `error`, when the folder or the file cannot be made safely.
    static std::unique_ptr<RuntimeFile> Publish(std::string_view name, std::string text,
                                                std::string& error);

    // Removes the file, unless another manager has replaced it with its own since.
    ~RuntimeFile();
    RuntimeFile(const RuntimeFile&) = delete;
    RuntimeFile& operator=(const RuntimeFile&) = delete;

    const std::string& Path() const { return path_; }

    // The folder the files are published in (it may not exist yet).
    static std::string Directory();
    // Why Directory() is the fallback in the user's cache rather than /tmp's; empty when
    // it is not.
    static std::string FallbackReason();
    // What a client reads: the file's text without the trailing line end; nothing when the
    // file is missing or is not a regular file of this user.
    static std::optional<std::string> Read(std::string_view name);

private:
    RuntimeFile(std::string path, std::string text);
    static std::optional<std::string> ReadPath(const std::string& path);

    std::string path_;
    std::string text_;
};

}  // namespace kv5
