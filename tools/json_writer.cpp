/*
 * Builds JSON text by appending to one string and never going back to edit it. Keys, scalars and
 * opening brackets all pass through BeforeValue, which decides on a comma from a stack of flags,
 * one per open container, and from whether a key was just written. Begin and end calls must
 * balance, and inside an object a Key must come before its value.
 */
#include "json_writer.h"

#include <cstdio>

namespace kv5::ctl {

namespace {

constexpr std::string_view kReplacement = "\\ufffd";

// The length of the valid UTF-8 sequence starting at text[i], or 0. Overlong forms,
// surrogates and code points beyond U+10FFFF are not valid.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // These bounds apply to the second byte only, where a narrower range rules out bad code
    // points: after E0 it must be at least A0, so the overlong E0 80 80 is rejected, and after ED
    // at most 9F, which keeps surrogates out.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut off at the end of the text is rejected before
    // byte(1) could be read past it.
    if (i + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void AppendAscii(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
    } else {
        out += c;
    }
}

}  // namespace

std::string JsonWriter::Quote(std::string_view utf8) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            AppendAscii(out, utf8[i++]);
            continue;
        }
        const std::size_t length = SequenceLength(utf8, i);
        // Skipping a single byte lets decoding resume at the very next one: D0 41 gives the
        // replacement, then a plain A.
        if (length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(utf8.substr(i, length));
        i += length;
    }
    out += '"';
    return out;
}

// A value right after its key takes no comma. For {"a":1,"b":2} the first Key clears the object's
// empty flag, 1 uses up afterKey_, and the second Key finds the flag cleared and writes the comma.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) {
            out_ += ',';
        }
        empty_.back() = false;
    }
}

JsonWriter& JsonWriter::Open(char bracket) {
    // The comma belongs to the enclosing container, so it is settled before the new one's flag is
    // pushed.
    BeforeValue();
    out_ += bracket;
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
    out_ += bracket;
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginObject() {
    return Open('{');
}

JsonWriter& JsonWriter::EndObject() {
    return Close('}');
}

JsonWriter& JsonWriter::BeginArray() {
    return Open('[');
}

JsonWriter& JsonWriter::EndArray() {
    return Close(']');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ += Quote(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) {
    return Raw(Quote(utf8));
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
    return Raw(std::to_string(value));
}

JsonWriter& JsonWriter::Bool(bool value) {
    return Raw(value ? "true" : "false");
}

JsonWriter& JsonWriter::Null() {
    return Raw("null");
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
    BeforeValue();
    out_ += json;
    return *this;
}

}  // namespace kv5::ctl
