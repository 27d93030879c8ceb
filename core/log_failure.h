#pragma once

#include <string>
#include <string_view>

namespace kv5 {

// Why a port's protocol log cannot be written, as the manager's own log tells it and a
// metrics page counts it. The engine goes on without the file either way: a log that fails
// never stops a sale.
struct LogFailure {
    enum class Cause {
        FolderIsLink,     // the folder is a symbolic link, which the log never follows
        FolderNotOwn,     // the folder belongs to another user (root's system folder aside)
        FolderNotMade,    // the folder, or one above it, cannot be made
        FolderNotOpened,  // the folder exists but cannot be opened
        FileRefused,      // a link, a second hard link or a pipe stands under the log's name
        FileNotOpened,    // the file cannot be opened or created
        WriteFailed,      // a line could not be written (a full disk, an I/O error)
    };

    Cause cause;
    int error = 0;  // errno of the failing call; 0 when the cause says it all

    bool operator==(const LogFailure&) const = default;

    // "its folder /x is a symbolic link", "a write to /x/y.log failed: No space left on
    // device (ENOSPC)": what failed at `path`, and the system's words for the error.
    std::string Describe(std::string_view path) const;
    // The cause as one word for a machine ("write_failed").
    static const char* Name(Cause cause);
};

}  // namespace kv5
