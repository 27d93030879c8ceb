#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace kv5sim {

// Converts between the UTF-8 of tables, the control socket and the log, and the code
// page 866 the device uses on the line. Owns its two iconv descriptors.
class Cp866 {
public:
    Cp866();
    ~Cp866();
    Cp866(const Cp866&) = delete;
    Cp866& operator=(const Cp866&) = delete;

    // Nothing for invalid UTF-8 or a character code page 866 lacks. The Ukrainian І and
    // і, missing from it, go out as the Latin I and i, as the device prints them.
    std::optional<std::string> encode(std::string_view utf8);
    // Every byte has a character in code page 866, so this cannot fail.
    std::string decode(std::string_view cp866);

private:
    static std::optional<std::string> convert(iconv_t cd, std::string_view in, std::size_t room);

    iconv_t toWire_;
    iconv_t fromWire_;
};

}  // namespace kv5sim
