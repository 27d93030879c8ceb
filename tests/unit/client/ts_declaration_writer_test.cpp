#include "ts_declaration_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kv5::client {
namespace {

// What the real table has no row of today but any row may bring: a parameter named like a
// reserved word, text that would end the comment, a property, a declaration too long for a
// line.
constexpr ParamInfo kTsSellParams[] = {
    {"Name", ValueType::Text},
    {"delete", ValueType::Long},
    {"When", ValueType::Double},
    {"Sum", ValueType::Long, true},
};
constexpr ParamInfo kTsTotalParams[] = {{"Total", ValueType::Double, true}};
constexpr ParamInfo kTsLongParams[] = {
    {"FirstRatherLongParameterName", ValueType::Text},
    {"SecondRatherLongParameterName", ValueType::Long},
    {"ThirdRatherLongParameterName", ValueType::Text, true},
};
constexpr MemberInfo kTsMembers[] = {
    {1, "Sell", MemberKind::Method, kTsSellParams, ResultKind::Amount, "sells */ and more"},
    {2, "Stamp", MemberKind::Method, {}, ResultKind::None, "method Stamp"},
    {3, "Total", MemberKind::Property, kTsTotalParams, ResultKind::Field, "property Total"},
    {4, "Describe", MemberKind::Method, kTsLongParams, ResultKind::Text, "method Describe"},
};
constexpr std::string_view kTsProgIds[] = {"Shop.Thing", "Shop.Thing.1"};
constexpr InterfaceInfo kTsThing = {"IThing", "IThing Interface", kTsProgIds, kTsMembers};

std::string DeclarationsOf(const InterfaceInfo& itf) {
    const TsDeclarationWriter::Target targets[] = {{itf, "ThingMembers", "ThingProgId"}};
    std::ostringstream out;
    TsDeclarationWriter().Write(out, targets);
    return out.str();
}

TEST(TsDeclarationWriter, DeclaresOneTypedMethodEachAsTheModuleMakesThem) {
    const std::string d = DeclarationsOf(kTsThing);
    const std::string_view expected[] = {
        "export type ThingProgId = \"Shop.Thing\" | \"Shop.Thing.1\";\n",
        "export interface ThingMembers {\n",
        // The out parameter is what the promise gives; a reserved word gets '_'.
        "  Sell(Name: string, delete_: number, When: number): Promise<number>;\n",
        "  Stamp(): Promise<void>;\n",
        "  get_Total(): Promise<number>;\n",
        "  put_Total(value: number): Promise<void>;\n",
        "  Describe(\n    FirstRatherLongParameterName: string,\n"
        "    SecondRatherLongParameterName: number,\n  ): Promise<string>;\n",
    };
    for (const std::string_view line : expected) {
        EXPECT_NE(d.find(line), std::string::npos) << line << "\n" << d;
    }
}

TEST(TsDeclarationWriter, NoDocumentationEndsItsCommentEarly) {
    const std::string d = DeclarationsOf(kTsThing);
    EXPECT_NE(d.find("sells *\\/ and more"), std::string::npos) << d;
    EXPECT_EQ(d.find("*/ and more"), std::string::npos) << d;
}

}  // namespace
}  // namespace kv5::client
