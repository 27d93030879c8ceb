#include "op_result.h"

#include <utility>

#include "code_page.h"
#include "json_writer.h"
#include "member_table.h"

namespace kv5::ctl {

OpResult OpResult::Integer(std::int64_t value) {
    OpResult r(Kind::Integer);
    r.number_ = value;
    return r;
}

OpResult OpResult::Flag(bool value) {
    OpResult r(Kind::Flag);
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

OpResult OpResult::Status(std::uint32_t hr) {
    OpResult r(Kind::Status);
    r.number_ = hr;
    r.text_ = hresult::Name(hr);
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
            return JsonWriter::Quote(text_);
        case Kind::Json:
        case Kind::Status:
            return text_;
    }
    return {};
}

void OpResult::Write(JsonWriter& json) const {
    switch (kind_) {
        case Kind::None:
            json.Null();
            return;
        case Kind::Integer:
            json.Integer(number_);
            return;
        case Kind::Flag:
            json.Bool(number_ != 0);
            return;
        case Kind::Text:
            json.String(text_);
            return;
        case Kind::Json:
            json.Raw(text_);
            return;
        case Kind::Status:
            json.BeginObject().Key("hr").Integer(number_).Key("hrName").String(text_).EndObject();
            return;
    }
}

}  // namespace kv5::ctl
