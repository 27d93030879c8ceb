#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kv5::client {

// The entries of one section of an INI file as the manager's settings store writes it
// (QSettings' native format on Linux): "[Section]" lines, "key=value" lines, ';' or '#'
// comments. Keys come back with the store's %XX escapes undone; a value wholly in double
// quotes comes back without them. Read without Qt, for programs that link this library.
class IniSection {
public:
    // Empty when the file or the section is missing. A key given twice keeps its last value,
    // as the store reads it.
    static std::map<std::string, std::string> Read(const std::string& path,
                                                   std::string_view section);

private:
    static std::string Unescape(std::string_view key);
    static std::string_view Trim(std::string_view text);
};

}  // namespace kv5::client
