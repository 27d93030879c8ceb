/*
 * Decides whether a manager's reported version reaches a required minimum, and words the complaint
 * when it does not. Problem takes the version out of the JSON description and has Parse turn both
 * texts into three numbers, which are then compared.
 */
#include "manager_version.h"

#include <charconv>

namespace kv5::client {

std::optional<std::array<long, 3>> ManagerVersion::Parse(std::string_view text) {
    std::array<long, 3> parts{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != '.') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, ec] = std::from_chars(at, end, parts[i]);
        // Catches a missing number, one too large for a long, and a minus sign, which from_chars
        // would accept.
        if (ec != std::errc() || next == at || parts[i] < 0) {
            return std::nullopt;
        }
        at = next;
    }
    // "1.1.0-rc1" is a 1.1.0; "1.1.0.7" or "1.1.0x" is no version this library knows.
    if (at != end && *at != '-' && *at != '+') {
        return std::nullopt;
    }
    return parts;
}

std::string ManagerVersion::Problem(const nlohmann::json& description, std::string_view minimum,
                                    std::string_view where) {
    std::string reported;
    if (description.is_object()) {
        const auto it = description.find("version");
        if (it != description.end() && it->is_string()) {
            reported = it->get<std::string>();
        }
    }
    const auto have = Parse(reported);
    const auto need = Parse(minimum);
    // Arrays compare element by element as numbers, so 1.10.0 is above 1.9.5. A version that is
    // absent or unreadable counts as too old.
    if (have && need && *have >= *need) {
        return {};
    }
    return "KV5ManagerPlus at " + std::string(where) + " is older than " + std::string(minimum) +
           ", which this client needs (it reports " +
           (reported.empty() ? std::string("none") : reported) + ")";
}

}  // namespace kv5::client
