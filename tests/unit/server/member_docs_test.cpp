/*
 * Holds the reference texts for members and parameters against the member tables of both
 * interfaces. Most tests walk every member or every row, so that neither can exist without the
 * other and each text fits the place it is printed in. The remaining ones pin a few units, the
 * rows that legacy names lead to, and how an example call is split into its arguments. No engine
 * or device is involved.
 */
#include "member_docs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kv5 {
namespace {

// Pointers to the functions that return the two interfaces, so a loop can call each in turn. The
// order counts in FindAnywhere: the first interface that has the name wins.
constexpr const InterfaceInfo& (*kInterfaces[])() = {&MemberTable::Korvel5,
                                                     &MemberTable::Application};

// The interface where an example's member lives, so that its argument count can be checked.
const MemberInfo* FindAnywhere(std::string_view name) {
    // A name that both interfaces have, such as FiscalLine, gives the IKorvel5 record. The
    // application's record is returned only for a name IKorvel5 lacks.
    for (const auto itf : kInterfaces) {
        if (const MemberInfo* m = MemberTable::Find(itf(), name)) {
            return m;
        }
    }
    return nullptr;
}

// Everything but a text counts as a number, so the Double dates of the periodical reports need a
// unit too.
bool IsNumeric(const ParamInfo& p) {
    return p.type != ValueType::Text;
}

// A programmer reading the reference must find every member explained and every number
// given its unit; a member added to the table without its row fails here.
TEST(MemberDocsTest, EveryMemberHasAPurposeAndEveryNumberAUnit) {
    for (const auto itf : kInterfaces) {
        for (const MemberInfo& m : itf().members) {
            const MemberDoc* doc = MemberDocs::For(itf(), m);
            ASSERT_NE(doc, nullptr) << itf().name << "." << m.name;
            EXPECT_FALSE(doc->purpose.empty()) << m.name;
            EXPECT_FALSE(MemberDocs::Statuses(itf(), m).empty()) << m.name;
            // Out parameters are in this list as well, so a returned number needs its unit just
            // like a passed one. A text may go without a row.
            for (const ParamInfo& p : m.params) {
                const ParamDoc* pd = MemberDocs::For(m, p);
                if (IsNumeric(p)) {
                    ASSERT_NE(pd, nullptr) << itf().name << "." << m.name << " " << p.name;
                    EXPECT_FALSE(pd->unit.empty()) << m.name << " " << p.name;
                }
            }
        }
    }
}

TEST(MemberDocsTest, EveryExampleCallsAnExistingMemberWithItsArguments) {
    for (const MemberDoc& doc : MemberDocs::All()) {
        const std::string_view name = MemberDocs::ExampleMember(doc.example);
        const MemberInfo* m = FindAnywhere(name);
        ASSERT_NE(m, nullptr) << doc.name << ": example calls " << name;
        EXPECT_EQ(name, doc.name) << "an example shows its own member";
        // The out parameter is not written in an example: FiscalLineEx has to show 10 arguments,
        // without ThisLineSum.
        EXPECT_EQ(MemberDocs::ExampleArgCount(doc.example), MemberTable::InCount(*m))
            << doc.example;
        EXPECT_TRUE(doc.example.ends_with(")")) << doc.example;
    }
}

// A row under a misspelt name would never be found, and its member would go on unexplained
// behind the general row of the parameter.
TEST(MemberDocsTest, EveryRowNamesWhatExists) {
    for (const MemberDoc& doc : MemberDocs::All()) {
        EXPECT_NE(FindAnywhere(doc.name), nullptr) << doc.name;
    }
    for (const auto itf : kInterfaces) {
        for (const MemberInfo& m : itf().members) {
            for (const ParamInfo& p : m.params) {
                const ParamDoc* pd = MemberDocs::For(m, p);
                if (pd != nullptr) {
                    // An empty member marks a general row, which serves any member with such a
                    // parameter. A row that names a member may be found for that member only.
                    EXPECT_TRUE(pd->member.empty() || pd->member == m.name) << m.name;
                }
            }
        }
    }
}

// The texts go into Markdown tables and C++ comments.
TEST(MemberDocsTest, TextsKeepToOneTableCell) {
    // A '|' would end the Markdown cell early, and a line break would end the table row or the
    // line comment.
    const auto fits = [](std::string_view text) {
        return text.find('|') == std::string_view::npos &&
               text.find('\n') == std::string_view::npos;
    };
    for (const MemberDoc& doc : MemberDocs::All()) {
        for (const std::string_view text : {doc.purpose, doc.result, doc.statuses, doc.needs}) {
            EXPECT_TRUE(fits(text)) << doc.name << ": " << text;
        }
    }
    for (const auto itf : kInterfaces) {
        for (const MemberInfo& m : itf().members) {
            for (const ParamInfo& p : m.params) {
                const ParamDoc* pd = MemberDocs::For(m, p);
                if (pd == nullptr) {
                    continue;
                }
                for (const std::string_view text : {pd->unit, pd->range, pd->note}) {
                    EXPECT_TRUE(fits(text)) << m.name << " " << p.name << ": " << text;
                }
                for (const ValueMeaning& v : pd->values) {
                    // Unlike the texts above, a meaning may not be empty: a listed value with no
                    // meaning would tell the reader nothing.
                    EXPECT_TRUE(fits(v.meaning) && !v.meaning.empty()) << m.name << " " << p.name;
                }
            }
        }
    }
}

TEST(MemberDocsTest, TheIssuesUnitsAreWrittenDown) {
    const InterfaceInfo& itf = MemberTable::Korvel5();
    const MemberInfo& line = *MemberTable::Find(itf, "FiscalLineEx");
    const auto param = [&](std::string_view name) {
        for (const ParamInfo& p : line.params) {
            if (p.name == name) {
                return MemberDocs::For(line, p);
            }
        }
        // The cast gives both return statements the same type, which the lambda needs to deduce
        // its result; a bare nullptr has a type of its own.
        return static_cast<const ParamDoc*>(nullptr);
    };
    EXPECT_TRUE(param("Price")->unit.starts_with("kopecks"));
    EXPECT_NE(param("Qty")->unit.find("thousandths"), std::string_view::npos);
    EXPECT_NE(param("Tax1Index")->note.find("from 0"), std::string_view::npos);
    // The count is checked first because entry 1 is read next. That entry stands for the value 0,
    // so the number comes from the entry itself and not from its position.
    ASSERT_EQ(param("DiscountDirection")->values.size(), 3u);
    EXPECT_EQ(param("DiscountDirection")->values[1].value, 0);
    EXPECT_TRUE(param("DiscountDirection")->values[1].meaning.starts_with("discount"));
}

TEST(MemberDocsTest, LegacyMembersFindTheirCounterpart) {
    const InterfaceInfo& app = MemberTable::Application();
    // The legacy member CheckSumm has to lead to the row written for GetCheckSum, while FiscalLine
    // has the same name in both interfaces and finds its row directly.
    EXPECT_EQ(MemberDocs::For(app, *MemberTable::Find(app, "CheckSumm"))->name, "GetCheckSum");
    EXPECT_EQ(MemberDocs::For(app, *MemberTable::Find(app, "FiscalLine"))->name, "FiscalLine");
    const MemberInfo& close = *MemberTable::Find(app, "CloseCheckEx");
    EXPECT_TRUE(MemberDocs::For(close, close.params.back())->unit.starts_with("kopecks"));
}

TEST(MemberDocsTest, ExampleArgumentsAreCountedOutsideTexts) {
    struct Case {
        std::string_view example;
        std::size_t count;
        std::string_view args;
    };
    // Only commas outside quotes separate arguments. PutToDisplay has three commas, two of them
    // inside its texts, which leaves one separator and 2 arguments. Empty parentheses must count
    // as 0, not 1. The argument list comes back in square brackets with the quotes kept.
    const Case cases[] = {
        {"XReport()", 0, "[]"},
        {"Feed(3)", 1, "[3]"},
        {R"(OpenCheck("a, b"))", 1, R"(["a, b"])"},
        {R"(PutToDisplay("x,", ",y"))", 2, R"(["x,", ",y"])"},
        {"PeriodicalFiscalReportDate(46082.0, 46112.0)", 2, "[46082.0, 46112.0]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemberDocs::ExampleArgCount(c.example), c.count) << c.example;
        EXPECT_EQ(MemberDocs::ExampleArgs(c.example), c.args) << c.example;
    }
}

}  // namespace
}  // namespace kv5
