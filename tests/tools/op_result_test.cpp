#include "op_result.h"

#include <gtest/gtest.h>

#include <string>

#include "json_text.h"

namespace kv5::ctl {
namespace {

struct FormCase {
    OpResult result;
    std::string plain;
    std::string json;
};

// The two forms a script line's result is printed in, after "Name = " and as "result".
TEST(OpResultTest, EachKindPrintsInBothForms) {
    const FormCase cases[] = {
        {OpResult::None(), "ok", "null"},
        {OpResult::Integer(-5), "-5", "-5"},
        {OpResult::Flag(true), "1", "true"},
        {OpResult::Flag(false), "0", "false"},
        {OpResult::Text("READY"), R"("READY")", R"("READY")"},
        {OpResult::EngineText("\xCA\xE0\xF1\xE0"), R"("Каса")", R"("Каса")"},
        {OpResult::Json(R"({"a":[1,"б"]})"), R"({"a":[1,"б"]})", R"({"a":[1,"б"]})"},
        {OpResult::Status(0x80004005), "E_FAIL", R"({"hr":2147500037,"hrName":"E_FAIL"})"},
        {OpResult::Status(0x80010001), "0x80010001", R"({"hr":2147549185,"hrName":"0x80010001"})"},
        {OpResult::Status(0x80004005, OpResult::Reason{"HARDPAPER", "Немає паперу", "device"}),
         "E_FAIL (HARDPAPER: Немає паперу)",
         R"({"hr":2147500037,"hrName":"E_FAIL","reason":{"code":"HARDPAPER","message":"Немає паперу","source":"device"}})"},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(c.result.Plain(), c.plain);
        EXPECT_EQ(JsonLine(c.result.ToJson()), c.json) << c.plain;
    }
}

// A text comes out as a JSON string a program can read back: what JSON requires escaped,
// Cyrillic kept readable, and a byte that is not UTF-8 (a script word typed in another code
// page) as U+FFFD rather than a line that does not parse.
TEST(OpResultTest, TextsAreJsonStringsThatAlwaysParse) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {R"(a "b" \c)", R"("a \"b\" \\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"ТОВ \"Оріон\" Ґ€№", "\"ТОВ \\\"Оріон\\\" Ґ€№\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xCA\xE0\xF1", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(OpResult::Text(text).Plain(), quoted) << text;
        EXPECT_FALSE(JsonValue::parse(OpResult::Text(text).Plain(), nullptr, false).is_discarded());
    }
}

}  // namespace
}  // namespace kv5::ctl
