/*
 * Pins down what JsonWriter emits, byte for byte, and then has Qt's parser confirm that the text
 * means what went in. The quoting tests call the static Quote directly, first on valid text and
 * then on broken UTF-8. The last test drives one writer through a chain of calls and compares the
 * whole result, so a misplaced comma anywhere fails it.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <string>

namespace kv5::ctl {
namespace {

// Both members are std::string because a text may contain NUL: the case built with an explicit
// length of 3 would be empty if it were read as a C string.
struct QuoteCase {
    std::string text;
    std::string quoted;
};

TEST(JsonQuoteTest, EscapesWhatJsonRequiresAndKeepsUtf8) {
    const QuoteCase cases[] = {
        {"", R"("")"},
        {"READY", R"("READY")"},
        {R"(a "b" \c)", R"("a \"b\" \\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/", "\"\x7f/\""},
        {"ТОВ \"Оріон\" Ґ€№", "\"ТОВ \\\"Оріон\\\" Ґ€№\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(JsonWriter::Quote(c.text), c.quoted) << c.text;
    }
}

TEST(JsonQuoteTest, EachByteOfABrokenSequenceBecomesAReplacementCharacter) {
    // The first literal is split because a hex escape takes every hex digit after it, so "\xFFb"
    // would be one escape.
    const QuoteCase cases[] = {
        {"a\xFF"
         "b",
         R"("a\ufffdb")"},
        {"\xC0\x80", R"("\ufffd\ufffd")"},                      // overlong NUL
        {"\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},            // overlong '/'
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // a surrogate
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
        {"\xD0", R"("\ufffd")"},                                // cut off at the end
        {"\xD0\"", R"("\ufffd\"")"},                            // cut off by a quote
        {"\xCA\xE0\xF1", R"("\ufffd\ufffd\ufffd")"},  // Windows-1251 that was never converted
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(JsonWriter::Quote(c.text), c.quoted);
    }
}

// Whatever goes in, a JSON parser reads the same text back.
TEST(JsonQuoteTest, EveryAsciiCharacterSurvivesAParser) {
    std::string all;
    // Stops below 0x80 because a higher byte on its own is not UTF-8 and would come back as
    // U+FFFD.
    for (int c = 0; c < 0x80; ++c) {
        all += static_cast<char>(c);
    }
    all += "Ї ї є ґ";
    const std::string json = "[" + JsonWriter::Quote(all) + "]";
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    // The size is passed explicitly since the text begins with NUL.
    EXPECT_EQ(doc.array().at(0).toString(), QString::fromUtf8(all.data(), all.size()));
}

TEST(JsonWriterTest, SeparatesMembersAndElementsAtEveryDepth) {
    JsonWriter json;
    // The empty object and array inside "args" check that a closed container counts as an element,
    // so the next one gets a comma, while a value right after its key gets none.
    json.BeginObject()
        .Key("op")
        .String("Op")
        .Key("args")
        .BeginArray()
        .Integer(-5)
        .String("x")
        .BeginObject()
        .EndObject()
        .BeginArray()
        .EndArray()
        .EndArray()
        .Key("r")
        .Raw(R"({"a":1})")
        .Key("n")
        .Null()
        .Key("b")
        .Bool(false)
        .EndObject();
    EXPECT_EQ(json.Text(), R"({"op":"Op","args":[-5,"x",{},[]],"r":{"a":1},"n":null,"b":false})");
}

}  // namespace
}  // namespace kv5::ctl
