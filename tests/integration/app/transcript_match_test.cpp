// The comparison the transcripts rest on: a matcher that let a changed answer through would
// make every transcript pass whatever the manager said.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <ostream>

#include "transcript_match.h"

namespace kv5::manager_test {
namespace {

// The brackets let a bare scalar such as 7 be parsed like an object or array, and at(0) takes it
// out again. Text that does not parse gives Undefined, not an error.
QJsonValue Json(const char* text) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

// The difference is compared word for word, path included, so a change to the matcher's messages
// has to be made in the table as well.
struct MatchCase {
    const char* name;
    const char* expected;
    const char* actual;
    const char* difference;  // "" when they match
};

// Both sides are JSON text. The cases cover members at the top and nested, whole arrays and their
// entries, and "*" with and without a value to stand for; names bound with "$" need several
// comparisons and are tested separately below.
const MatchCase kMatchCases[] = {
    {"key order is free", R"({"a":1,"b":{"c":2,"d":3}})", R"({"b":{"d":3,"c":2},"a":1})", ""},
    {"a changed number", R"({"result":{"value":3150}})", R"({"result":{"value":3151}})",
     "result.value: expected 3150, got 3151"},
    {"a number is not its text", R"({"hr":0})", R"({"hr":"0"})", R"(hr: expected 0, got "0")"},
    {"a member missing", R"({"hr":0,"value":1})", R"({"hr":0})", "value: missing (expected 1)"},
    {"a member more", R"({"hr":0})", R"({"hr":0,"reason":{"code":"X"}})",
     R"(reason: not expected, got {"code":"X"})"},
    {"any value, present", R"({"id":"*","v":"*"})", R"({"id":7,"v":{"x":[1]}})", ""},
    {"any value, but present", R"({"id":"*"})", R"({})", R"(id: missing (expected "*"))"},
    {"arrays keep their order", "[1,2]", "[2,1]", "[0]: expected 1, got 2"},
    {"arrays keep their length", "[1,2]", "[1,2,3]", "the answer: expected 2 entries, got 3"},
    {"null is a value", R"({"id":null})", R"({"id":0})", "id: expected null, got 0"},
    {"an object is not an array", "[]", "{}", "the answer: expected [], got {}"},
};

// Named in the test's listing by what it shows, not by its bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.name;
}

// Carries one row of the table into the test; the suite made from the table below runs the test
// once per row.
class TranscriptMatchCases : public ::testing::TestWithParam<MatchCase> {};

// A fresh matcher for the row keeps bindings from leaking between cases. No difference becomes "",
// which is how the table writes a match.
TEST_P(TranscriptMatchCases, FindsTheFirstDifference) {
    const MatchCase& c = GetParam();
    TranscriptMatch match;
    EXPECT_EQ(match.Compare(Json(c.expected), Json(c.actual)).value_or(""), c.difference);
}

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique.
// Spaces and commas are replaced one for one, so "any value, present" becomes
// "any_value__present"; other punctuation in a row's name would need replacing too.
std::string MatchCaseName(const ::testing::TestParamInfo<MatchCase>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        ch = ch == ' ' || ch == ',' ? '_' : ch;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, TranscriptMatchCases, ::testing::ValuesIn(kMatchCases),
                         MatchCaseName);

// One matcher serves all the comparisons, because the binding made by the first is what the later
// ones are checked against. The member's key plays no part: $obj is bound under "object" and then
// checked under "id".
TEST(TranscriptMatch, APlaceholderHoldsTheValueItFirstMet) {
    TranscriptMatch match;
    EXPECT_FALSE(match.Compare(Json(R"({"object":"$obj"})"), Json(R"({"object":4})")));
    EXPECT_FALSE(match.Compare(Json(R"({"id":"$obj"})"), Json(R"({"id":4})")));
    EXPECT_EQ(match.Compare(Json(R"({"id":"$obj"})"), Json(R"({"id":5})")).value_or(""),
              "id: $obj was 4, now 5");
    // Another name binds on its own.
    EXPECT_FALSE(match.Compare(Json(R"(["$other"])"), Json(R"(["text"])")));
}

// The request nests placeholders in an array, an object and an array again, so the replacement has
// to reach through both kinds of container.
TEST(TranscriptMatch, SubstituteFillsBoundPlaceholdersAndNamesTheFirstUnbound) {
    TranscriptMatch match;
    ASSERT_FALSE(match.Compare(Json(R"({"object":"$obj"})"), Json(R"({"object":4})")));
    QString unbound;
    const std::optional<QJsonValue> request =
        match.Substitute(Json(R"([{"params":{"object":"$obj","args":["$obj","*"]}}])"), unbound);
    ASSERT_TRUE(request.has_value());
    // The bound 4 goes in as a number, not as text, and "*" is left alone.
    EXPECT_EQ(*request, Json(R"([{"params":{"object":4,"args":[4,"*"]}}])"));

    // A name that no comparison has met yields no value, and the name itself is handed back for
    // the error message.
    EXPECT_FALSE(match.Substitute(Json(R"({"object":"$till2"})"), unbound).has_value());
    EXPECT_EQ(unbound, "$till2");
}

}  // namespace
}  // namespace kv5::manager_test
