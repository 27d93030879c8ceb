#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv5 {

// The settings file as the manager finds it, before anything parses it.
//
// A settings file is small text: a path naming a folder, a pipe, a device or a socket is a
// mistake, and reading one could block the manager (a FIFO nobody writes) or never end
// (/dev/zero); a huge file would cost minutes and gigabytes to parse on every read. So the
// path is looked at with stat first, opened without blocking only when it names a regular
// file, looked at again through the descriptor, and read up to kMaxBytes.
//
// INI as the manager takes it: blank lines, ';' comments, [section] headers and name=value
// pairs, where quotes and a backslash carry a value over a line end (as QSettings reads
// them). Before the first [section] only blank lines and comments may stand: the manager
// keeps nothing outside a section and QSettings never writes anything there, so text there
// is something else pasted or written over the file's start.
class ConfigFileCheck {
public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    enum class Verdict {
        Usable,   // a regular file of INI text within the bound; `text` holds it
        Missing,  // nothing at the path (a link to nothing included)
        Refused,  // anything else; `reason` says why
    };
    struct Result {
        Verdict verdict;
        std::string reason;  // "the settings file /x is a folder"
        std::string text;
    };

    static Result Read(const std::string& path);
    // Why the text is not INI as above ("line 3 is neither ..."); empty when it is.
    static std::string IniDamage(std::string_view text);
};

}  // namespace kv5
