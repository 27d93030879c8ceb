#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace kv5::ctl {

// kv5ctl's JSON: members in the order they were put, so that a person reads "op", "args",
// "result" as written.
using JsonValue = nlohmann::ordered_json;

// One line of UTF-8 JSON. Cyrillic stays readable rather than escaped; a byte that is not
// part of valid UTF-8 (a script word typed in another code page) becomes U+FFFD, so the line
// always parses.
inline std::string JsonLine(const JsonValue& value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

}  // namespace kv5::ctl
