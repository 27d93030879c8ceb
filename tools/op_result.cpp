/*
 * Holds one operation's outcome as a kind with a number, a text and an optional reason, and
 * renders it either as a plain line or as a JSON value. Engine text is converted from Windows-1251
 * when the result is made, so both renderings use the stored text without knowing where it came
 * from.
 */
#include "op_result.h"

#include <utility>

#include "code_page.h"
#include "member_table.h"

namespace kv5::ctl {

OpResult OpResult::Integer(std::int64_t value) {
    OpResult r(Kind::Integer);
    r.number_ = value;
    return r;
}

OpResult OpResult::Flag(bool value) {
    OpResult r(Kind::Flag);
    // Stored as a number, so Plain prints 1 or 0 while ToJson gives true or false.
    r.number_ = value ? 1 : 0;
    return r;
}

OpResult OpResult::EngineText(std::string_view win1251) {
    OpResult r(Kind::Text);
    r.text_ = CodePage::Win1251ToUtf8(win1251);
    return r;
}

OpResult OpResult::Text(std::string utf8) {
    OpResult r(Kind::Text);
    r.text_ = std::move(utf8);
    return r;
}

OpResult OpResult::Status(std::uint32_t hr, std::optional<Reason> reason) {
    OpResult r(Kind::Status);
    r.number_ = hr;
    // The name is looked up once here and serves both renderings; number_ keeps the code for the
    // JSON hr member.
    r.text_ = hresult::Name(hr);
    r.reason_ = std::move(reason);
    return r;
}

OpResult OpResult::Json(std::string json) {
    OpResult r(Kind::Json);
    r.text_ = std::move(json);
    return r;
}

std::string OpResult::Plain() const {
    switch (kind_) {
        case Kind::None:
            return "ok";
        case Kind::Integer:
        case Kind::Flag:
            return std::to_string(number_);
        case Kind::Text:
            // Quoted as a JSON string, so a text with a line break still prints on one line and an
            // empty one shows as a pair of quotes.
            return JsonLine(text_);
        case Kind::Json:
            return text_;
        case Kind::Status:
            return reason_ ? text_ + " (" + reason_->code + ": " + reason_->message + ")" : text_;
    }
    return {};
}

JsonValue OpResult::ToJson() const {
    switch (kind_) {
        case Kind::None:
            return nullptr;
        case Kind::Integer:
            return number_;
        case Kind::Flag:
            return number_ != 0;
        case Kind::Text:
            return text_;
        case Kind::Json: {
            // Written by kv5ctl itself, so it parses; were it not, null keeps the line valid.
            JsonValue value = JsonValue::parse(text_, nullptr, false);
            return value.is_discarded() ? JsonValue(nullptr) : value;
        }
        case Kind::Status: {
            JsonValue status = {{"hr", number_}, {"hrName", text_}};
            if (reason_) {
                // Present only when a reason was given, so a reader of the JSON must not count on
                // it. The source appears here but not in the plain form.
                status["reason"] = {{"code", reason_->code},
                                    {"message", reason_->message},
                                    {"source", reason_->source}};
            }
            return status;
        }
    }
    return nullptr;
}

}  // namespace kv5::ctl
