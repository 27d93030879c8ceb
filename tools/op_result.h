#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json_text.h"

namespace kv5::ctl {

// What one script line gives back, in the two forms kv5ctl prints: the plain one after
// "Name = " and the JSON one.
class OpResult {
public:
    static OpResult None() { return OpResult(Kind::None); }
    static OpResult Integer(std::int64_t value);
    static OpResult Flag(bool value);
    // A text the engine returned, in Windows-1251; held as UTF-8.
    static OpResult EngineText(std::string_view win1251);
    // A text already in UTF-8, as an automation member gives it.
    static OpResult Text(std::string utf8);
    // A member that did not succeed: its status code, shown by name, and the reason the
    // manager gave for that call (code, message, source), where it gave one.
    struct Reason {
        std::string code;
        std::string message;
        std::string source;
    };
    static OpResult Status(std::uint32_t hr, std::optional<Reason> reason = std::nullopt);
    // A JSON value already written out.
    static OpResult Json(std::string json);

    // "ok", a decimal number, 1 or 0, a JSON string, the JSON value, or the status's name
    // ("E_FAIL"), followed by its reason: "E_FAIL (HARDPAPER: message)".
    std::string Plain() const;
    // null, a number, true or false, a string, the JSON value, or for a status an object
    // {"hr": 2147500037, "hrName": "E_FAIL", "reason": {...}}, which no successful member
    // gives.
    JsonValue ToJson() const;

private:
    enum class Kind { None, Integer, Flag, Text, Json, Status };

    explicit OpResult(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::int64_t number_ = 0;
    std::string text_;
    std::optional<Reason> reason_;
};

}  // namespace kv5::ctl
