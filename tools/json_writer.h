#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv5::ctl {

// Builds one line of JSON text; commas and nesting are kept track of here so that callers
// only say what comes next. Texts given to it are UTF-8.
class JsonWriter {
public:
    // A JSON string literal. Control characters, quotes and backslashes are escaped; valid
    // UTF-8 is kept as it is, so Cyrillic stays readable, and each byte that is not part of
    // a valid sequence becomes U+FFFD, so the output always parses.
    static std::string Quote(std::string_view utf8);

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Integer(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A value that is already JSON text.
    JsonWriter& Raw(std::string_view json);

    const std::string& Text() const { return out_; }

private:
    void BeforeValue();
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);

    std::string out_;
    // One entry per open object or array: whether it has no member yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

}  // namespace kv5::ctl
