/*
 * Turns the cause of a log failure into a sentence for people and a fixed word for machines. Both
 * come from one table searched by cause, so the two cannot drift apart. Describe puts the path
 * between the row's words and adds the system's error text when an errno was kept.
 */
#include "log_failure.h"

#include <cstring>

namespace kv5 {

namespace {

struct CauseText {
    LogFailure::Cause cause;
    const char* name;
    const char* before;  // the words before the path
    const char* after;   // and after it
};

constexpr CauseText kCauses[] = {
    {LogFailure::Cause::FolderIsLink, "folder_is_link", "its folder ", " is a symbolic link"},
    {LogFailure::Cause::FolderNotOwn, "folder_not_own", "its folder ", " belongs to another user"},
    {LogFailure::Cause::FolderNotMade, "folder_not_made", "its folder ", " cannot be made"},
    {LogFailure::Cause::FolderNotOpened, "folder_not_opened", "its folder ", " cannot be opened"},
    {LogFailure::Cause::FileRefused, "file_refused", "",
     " is not a plain file of its own (a link, a second hard link or a pipe)"},
    {LogFailure::Cause::FileNotOpened, "file_not_opened", "", " cannot be opened"},
    {LogFailure::Cause::WriteFailed, "write_failed", "a write to ", " failed"},
};

const CauseText& TextOf(LogFailure::Cause cause) {
    for (const CauseText& row : kCauses) {
        if (row.cause == cause) {
            return row;
        }
    }
    // Reached only by a cause without a row, which would then read as "folder_is_link"; a new
    // cause needs its row in the table.
    return kCauses[0];
}

}  // namespace

std::string LogFailure::Describe(std::string_view path) const {
    const CauseText& row = TextOf(cause);
    std::string text = row.before;
    text.append(path);
    text += row.after;
    if (error != 0) {
        // Null for a number the C library does not know, and appending a null pointer would be
        // undefined.
        const char* name = ::strerrorname_np(error);
        text += ": ";
        text += std::strerror(error);
        if (name != nullptr) {
            text += " (";
            text += name;
            text += ')';
        }
    }
    return text;
}

const char* LogFailure::Name(Cause cause) {
    return TextOf(cause).name;
}

}  // namespace kv5
