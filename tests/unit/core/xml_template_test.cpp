#include "xml_template.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv5 {
namespace {

TEST(XmlTemplateTest, EscapesWhatCouldEndAnAttributeOrOpenMarkup) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain 123", "plain 123"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"R&D", "R&amp;D"},
        {"\"quoted\"", "&quot;quoted&quot;"},
        {"it's", "it's"},                                          // values stand in double quotes
        {"&amp;", "&amp;amp;"},                                    // a value is text, never markup
        {"\xCC\xEE\xEB\xEE\xEA\xEE", "\xCC\xEE\xEB\xEE\xEA\xEE"},  // Windows-1251 letters
        {std::string("a\0b", 3), "ab"},                            // no NUL in XML
        {"\x01z\x1Fy", "zy"},                                      // nor other C0 controls
        {"a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},                      // kept as data, see below
        {"\x7F\x98\xFF", "\x7F\x98\xFF"},                          // DEL and C1 are allowed
    };
    for (const auto& [value, escaped] : cases) {
        EXPECT_EQ(XmlTemplate::Escape(value), escaped) << value;
    }
}

TEST(XmlTemplateTest, FillsPlaceholdersInOrder) {
    struct Case {
        const char* name;
        std::string form;
        std::vector<std::string> values;
        std::string filled;
    };
    const Case cases[] = {
        {"each kind of placeholder",
         R"(<e a="%s" b="%d" c="%ld" d="%c"/>)",
         {"1", "2", "3", "4"},
         R"(<e a="1" b="2" c="3" d="4"/>)"},
        {"values are escaped",
         R"(<e a="%s"/>)",
         {R"(<x y="1">&)"},
         R"(<e a="&lt;x y=&quot;1&quot;&gt;&amp;"/>)"},
        {"a value is not a format",
         R"(<e a="%s" b="%s"/>)",
         {"%s%d%n", "x"},
         R"(<e a="%s%d%n" b="x"/>)"},
        {"too few values leave attributes empty",
         R"(<e a="%s" b="%d"/>)",
         {"1"},
         R"(<e a="1" b=""/>)"},
        {"extra values are dropped", R"(<e a="%s"/>)", {"1", "2"}, R"(<e a="1"/>)"},
        {"other percent signs stay", "100% %x %", {}, "100% %x %"},
        {"a placeholder at the very end", "a%s", {"b"}, "ab"},
        {"an empty value", R"(<e a="%s"/>)", {""}, R"(<e a=""/>)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlTemplate::FillAttributes(c.form, c.values), c.filled) << c.name;
    }
}

// The attributes of every element of a document, as a conforming parser reads them, in
// Windows-1251: nullopt when the document is not well-formed. The document has no encoding
// declaration (it is Windows-1251 text until the automation boundary converts it); Latin-1
// stands in here, since it maps each byte to one character and rejects none above 0x7F.
std::optional<std::vector<std::map<std::string, std::string>>> ParseAttributes(
    const std::string& document) {
    using Elements = std::vector<std::map<std::string, std::string>>;
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("ISO-8859-1"), &XML_ParserFree);
    Elements elements;
    XML_SetUserData(parser.get(), &elements);
    XML_SetStartElementHandler(
        parser.get(), [](void* data, const XML_Char*, const XML_Char** attributes) {
            // Expat hands out UTF-8; every character here came from one Latin-1 byte.
            const auto latin1 = [](std::string_view utf8) {
                std::string bytes;
                for (std::size_t i = 0; i < utf8.size(); ++i) {
                    const auto c = static_cast<unsigned char>(utf8[i]);
                    bytes += c < 0x80 ? static_cast<char>(c)
                                      : static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
                }
                return bytes;
            };
            auto& element = static_cast<Elements*>(data)->emplace_back();
            for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
                element[latin1(a[0])] = latin1(a[1]);
            }
        });
    if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), 1) !=
        XML_STATUS_OK) {
        return std::nullopt;
    }
    return elements;
}

TEST(XmlTemplateTest, DeviceTextAlwaysGivesAWellFormedDocument) {
    // Every byte a device or a client could put into a value.
    std::string everyByte;
    std::string everyAllowed;
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char>(b);
        if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') {
            everyAllowed += static_cast<char>(b);
        }
    }
    struct Case {
        const char* name;
        std::string value;
        std::string read;  // what a client's parser reads back
    };
    const Case cases[] = {
        {"a stray 0x01 from the device", "\xCC\xEE\x01\xEB\xEE\xEA\xEE",
         "\xCC\xEE\xEB\xEE\xEA\xEE"},
        {"NUL and the other C0 controls vanish", std::string("\x01z\0z\x0Bz\x1Fz", 8), "zzzz"},
        {"tab, line feed and carriage return survive as data", "a\tb\nc\r\nd", "a\tb\nc\r\nd"},
        {"markup characters are text", R"(<x a="1">&amp;'</x>)", R"(<x a="1">&amp;'</x>)"},
        {"every byte", everyByte, everyAllowed},
    };
    const std::string form =
        R"(<?xml version="1.0"?><kv5_article><article name="%s" taxes="%s"/></kv5_article>)";
    for (const Case& c : cases) {
        const std::vector<std::string> values = {c.value, "x"};
        const auto elements = ParseAttributes(XmlTemplate::FillAttributes(form, values));
        ASSERT_TRUE(elements.has_value()) << c.name;
        ASSERT_EQ(elements->size(), 2u) << c.name;
        EXPECT_EQ(elements->at(1).at("name"), c.read) << c.name;
        EXPECT_EQ(elements->at(1).at("taxes"), "x") << c.name;
    }
    // The parser does refuse what it must: a raw control character.
    EXPECT_FALSE(ParseAttributes("<?xml version=\"1.0\"?><e a=\"\x01\"/>").has_value());
}

TEST(XmlTemplateTest, MarkupGoesInAsItIs) {
    const std::vector<std::string> markup = {R"(<tax index="0"/><tax index="3"/>)"};
    EXPECT_EQ(XmlTemplate::FillMarkup("<taxes>%s</taxes>", markup),
              R"(<taxes><tax index="0"/><tax index="3"/></taxes>)");
}

}  // namespace
}  // namespace kv5
