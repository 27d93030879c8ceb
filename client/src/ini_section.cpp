/*
 * Collects the key/value entries of one named section of an INI file into a map. Read walks the
 * file line by line, trims each line and switches a flag on or off at every header; entries are
 * kept only while the flag is on. Nothing is cached: each call opens the file anew, and one that
 * cannot be opened yields no lines and so an empty map.
 */
#include "ini_section.h"

#include <fstream>

namespace kv5::client {

namespace {

// Gives 0 to 15, or -1, which Unescape takes to mean that the '%' starts no escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string_view IniSection::Trim(std::string_view text) {
    // '\r' counts as blank so that files with CRLF line ends read the same; getline has already
    // taken the '\n'.
    constexpr std::string_view kBlank = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string IniSection::Unescape(std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Both digits must lie inside the key, so a trailing "%4" stays as written. For "%41", 0 +
        // 2 < 3 holds and 4 * 16 + 1 = 65 gives 'A'.
        const int high = key[i] == '%' && i + 2 < key.size() ? HexDigit(key[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(key[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // The loop's own ++i skips the third character. Decoded text is not looked at again:
            // "%2541" becomes "%41".
            i += 2;
        } else {
            out += key[i];
        }
    }
    return out;
}

std::map<std::string, std::string> IniSection::Read(const std::string& path,
                                                    std::string_view section) {
    std::map<std::string, std::string> entries;
    std::ifstream file(path);
    // Built up rather than concatenated: GCC 12 at -O3 mistakes "[" + text for an
    // overlapping copy (its bug 105329) and warns.
    std::string header(1, '[');
    header.append(section).push_back(']');
    bool inside = false;
    for (std::string raw; std::getline(file, raw);) {
        // A view into raw, good only until the next getline; what goes into the map is therefore
        // copied.
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // The whole trimmed line must match, letter case included. A section that appears
            // twice has its entries merged.
            inside = line == header;
            continue;
        }
        // The first '=' splits, so "a=b=c" is key "a" with value "b=c".
        const std::size_t equals = line.find('=');
        if (!inside || equals == std::string_view::npos) {
            continue;
        }
        std::string_view value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Trimmed before unescaping, so that a blank written as %20 at either end of a key
        // survives.
        entries[Unescape(Trim(line.substr(0, equals)))] = std::string(value);
    }
    return entries;
}

}  // namespace kv5::client
