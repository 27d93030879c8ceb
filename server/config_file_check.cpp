/*
 * Decides whether a settings file can be used, and hands back its text when it can. Read() checks
 * the path, opens it, checks the opened file again, reads a bounded amount and passes the text to
 * IniDamage, which looks for lines that do not fit the INI form. The first failure ends the work
 * with a message naming the file. The text returned is the one that was checked, so a caller using
 * it needs no second read.
 */
#include "config_file_check.h"
#include "scoped_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv5 {

namespace {

struct FileKind {
    mode_t type;
    const char* words;
};

constexpr FileKind kNotRegular[] = {
    {S_IFDIR, "is a folder"},           {S_IFIFO, "is a pipe (FIFO)"},
    {S_IFCHR, "is a character device"}, {S_IFBLK, "is a block device"},
    {S_IFSOCK, "is a socket"},
};

// A kind outside the table gets the general wording.
std::string KindWords(mode_t mode) {
    for (const FileKind& kind : kNotRegular) {
        if ((mode & S_IFMT) == kind.type) {
            return kind.words;
        }
    }
    return "is not a regular file";
}

// `why` continues a sentence after the path, so it must begin with a verb, as in "is a folder".
// The text stays empty.
ConfigFileCheck::Result Refused(const std::string& path, const std::string& why) {
    return {ConfigFileCheck::Verdict::Refused, "the settings file " + path + " " + why, {}};
}

std::string ErrorWords(int error) {
    return std::strerror(error);
}

// Up to kMaxBytes + 1 bytes, so that a file grown past the bound since fstat is seen.
bool ReadBounded(int fd, std::string& text, int& error) {
    // read may return less than was asked for, so the loop goes on until the buffer is full or the
    // file ends; a signal merely repeats the read. The final resize cuts off the unused tail.
    text.resize(ConfigFileCheck::kMaxBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return true;
}

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || IsLineEnd(c);
}

// 1 for the first line; "\r\n" is one line end.
std::size_t LineOf(std::string_view text, std::size_t pos) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

// From a line's first character to its end as QSettings reads it; what the line holds.
struct LineShape {
    // Both flags count only characters outside quotes and not behind a backslash.
    bool hasEquals = false;
    bool hasClose = false;
};

// Moves `i` to the line end or ';' that stops the scan and leaves it there for IniDamage to handle
// as a blank or a comment. An unclosed quote runs on over line ends, possibly to the end of the
// text.
LineShape ScanLine(std::string_view text, std::size_t& i) {
    LineShape shape;
    bool inQuotes = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            // The escaped character is skipped, inside quotes too, so \" does not toggle them. A
            // backslash that ends the text leaves `i` beyond its size, so users of `i` must
            // compare with <, not !=.
            ++i;
            // "\\\r\n" continues the line as a whole.
            if (i + 1 < text.size() && IsLineEnd(text[i]) && IsLineEnd(text[i + 1]) &&
                text[i] != text[i + 1]) {
                // Two equal line ends are two lines: after "\\\n\n" the second \n still ends the
                // scan.
                ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (inQuotes) {
            continue;
        } else if (IsLineEnd(c) || c == ';') {
            break;
        } else if (c == '=') {
            shape.hasEquals = true;
        } else if (c == ']') {
            shape.hasClose = true;
        }
    }
    return shape;
}

}  // namespace

ConfigFileCheck::Result ConfigFileCheck::Read(const std::string& path) {
    // stat follows links, so a link to a regular file is accepted.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return {Verdict::Missing, "the settings file " + path + " does not exist", {}};
        }
        return Refused(path, "cannot be looked at: " + ErrorWords(errno));
    }
    // Tested before opening, since opening a pipe or a device can block or have effects of its
    // own.
    if (!S_ISREG(st.st_mode)) {
        return Refused(path, KindWords(st.st_mode));
    }
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the name since, and O_NOCTTY
    // keeps a terminal from becoming the process's controlling one.
    const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return Refused(path, "cannot be read: " + ErrorWords(errno));
    }
    // Looked at again through the descriptor: the name may have been swapped meanwhile.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return Refused(path, KindWords(st.st_mode));
    }
    const std::string tooLarge = "is larger than 1 MiB";
    // Refuses a large file before anything is read; the size test after ReadBounded catches one
    // that grew in between.
    if (static_cast<std::size_t>(st.st_size) > kMaxBytes) {
        return Refused(path, tooLarge + " (" + std::to_string(st.st_size) + " bytes)");
    }
    Result result{Verdict::Usable, {}, {}};
    int error = 0;
    if (!ReadBounded(fd.Get(), result.text, error)) {
        return Refused(path, "cannot be read: " + ErrorWords(error));
    }
    if (result.text.size() > kMaxBytes) {
        return Refused(path, tooLarge);
    }
    if (const std::string damage = IniDamage(result.text); !damage.empty()) {
        return Refused(path, "cannot be parsed: " + damage);
    }
    return result;
}

// Returns the first damage found, or an empty string. "[a]\nx=1" passes, "[a" is unclosed, and
// "x=1" alone stands before a section. An empty text passes too.
std::string ConfigFileCheck::IniDamage(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return "it holds NUL bytes (it is not text)";
    }
    bool inSection = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char first = text[i];
        if (IsBlank(first)) {
            ++i;
            continue;
        }
        if (first == ';') {
            // Quotes and backslashes mean nothing in a comment, so this runs to the line end
            // without ScanLine.
            while (i < text.size() && !IsLineEnd(text[i])) {
                ++i;
            }
            continue;
        }
        // ScanLine moves `i`, so the start is kept for the line number; an entry continued over
        // several lines is reported at its first.
        const std::size_t start = i;
        const LineShape shape = ScanLine(text, i);
        const std::string line = "line " + std::to_string(LineOf(text, start));
        if (first == '[') {
            // In "[a;b]" the scan stops at the ';' before it meets the ']', so the section counts
            // as unclosed.
            if (!shape.hasClose) {
                return line + " opens a [section] it does not close";
            }
            inSection = true;
        } else if (!shape.hasEquals) {
            // Tested before inSection, so a line without '=' gets this message even ahead of the
            // first section.
            return line + " is neither a [section], a name=value pair nor a ';' comment";
        } else if (!inSection) {
            return line + " stands before the first [section]";
        }
    }
    return {};
}

}  // namespace kv5
