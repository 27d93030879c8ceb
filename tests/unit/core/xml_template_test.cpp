#include "xml_template.h"

#include <gtest/gtest.h>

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
        {std::string("a\0b", 3), std::string("a\0b", 3)},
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

TEST(XmlTemplateTest, MarkupGoesInAsItIs) {
    const std::vector<std::string> markup = {R"(<tax index="0"/><tax index="3"/>)"};
    EXPECT_EQ(XmlTemplate::FillMarkup("<taxes>%s</taxes>", markup),
              R"(<taxes><tax index="0"/><tax index="3"/></taxes>)");
}

}  // namespace
}  // namespace kv5
