#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv5::ctl {

class JsonWriter;

// What one script line gives back, in the two forms kv5ctl prints: the plain one after
// "Name = " and the JSON one.
class OpResult {
public:
    static OpResult None() { return OpResult(Kind::None); }
    static OpResult Integer(std::int64_t value);
    static OpResult Flag(bool value);
    // A text the engine returned, in Windows-1251; held as UTF-8.
    static OpResult EngineText(std::string_view win1251);
    // A JSON value already written out.
    static OpResult Json(std::string json);

    // "ok", a decimal number, 1 or 0, a JSON string, or the JSON value.
    std::string Plain() const;
    // null, a number, true or false, a string, or the JSON value.
    void Write(JsonWriter& json) const;

private:
    enum class Kind { None, Integer, Flag, Text, Json };

    explicit OpResult(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::int64_t number_ = 0;
    std::string text_;
};

}  // namespace kv5::ctl
