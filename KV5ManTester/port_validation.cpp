/*
 * Checks the texts given for a port and a host, and turns an accepted port text into its number.
 * PortError and PortOf share one parser, so what passes the check converts to the very value that
 * was checked.
 */
#include "port_validation.h"

#include <charconv>

namespace kv5::tester {

namespace {

std::optional<long> Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    long value = 0;
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end is compared too: "4x" gives 4 with "x" left over and is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Characters, not bytes: a host name may be written in Cyrillic.
std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // UTF-8 continuation bytes look like 10xxxxxx; skipping them counts a two-byte Cyrillic
        // letter once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace

std::optional<std::string> PortError(std::string_view text) {
    const std::optional<long> value = Number(text);
    if (!value) {
        return std::string("Enter an integer.");
    }
    if (*value < kFirstPort || *value > kLastPort) {
        return "Enter an integer between " + std::to_string(kFirstPort) + " and " +
               std::to_string(kLastPort) + ".";
    }
    return std::nullopt;
}

std::optional<std::string> HostError(std::string_view text) {
    if (Utf8Length(text) > kMaxHostLength) {
        return "Enter no more than " + std::to_string(kMaxHostLength) + " characters.";
    }
    return std::nullopt;
}

std::int32_t PortOf(std::string_view text) {
    return static_cast<std::int32_t>(Number(text).value_or(0));
}

}  // namespace kv5::tester
