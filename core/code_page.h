#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv5 {

// Character sets the system meets: Windows-1251 inside the manager, code page 866
// on the serial line, UTF-8 at the automation and file boundaries.
//
// Characters with no counterpart map to a best fit (Ґ → Г, « → ") or '?'.
// The 1251 currency sign ¤ would become 0xFD in code page 866, which is the frame
// start marker; it is sent as '?' so no text can ever break a frame apart.
class CodePage {
public:
    static std::uint8_t Win1251ToCp866(std::uint8_t c) { return c < 0x80 ? c : kToCp866[c - 0x80]; }
    static std::uint8_t Cp866ToWin1251(std::uint8_t c) {
        return c < 0x80 ? c : kToWin1251[c - 0x80];
    }

    // Unrepresentable characters and malformed UTF-8 sequences become '?'.
    static std::string Utf8ToWin1251(std::string_view utf8);
    static std::string Win1251ToUtf8(std::string_view win1251);
    // The same, appended to `out`: no allocation once `out` has room (the log's lines).
    static void AppendWin1251AsUtf8(std::string& out, std::string_view win1251);

    // The Unicode code point of one Windows-1251 byte (U+FFFD for the one unassigned byte).
    static char32_t Win1251ToUnicode(std::uint8_t c);

private:
    static const std::uint8_t kToCp866[128];
    static const std::uint8_t kToWin1251[128];
};

}  // namespace kv5
