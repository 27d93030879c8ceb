#include "python_stub_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kv5::client {
namespace {

// What the real table has no row of today but any row may bring: a parameter named like a
// Python keyword, text that would end a doc string, a property of another type.
constexpr ParamInfo kSellParams[] = {
    {"lambda", ValueType::Long},
    {"Name", ValueType::Text},
    {"Sum", ValueType::Long, true},
};
constexpr ParamInfo kTotalParams[] = {{"Total", ValueType::Double, true}};
constexpr MemberInfo kStubMembers[] = {
    {1, "Sell", MemberKind::Method, kSellParams, ResultKind::Amount, "method Sell"},
    {2, "Stamp", MemberKind::Method, {}, ResultKind::None, R"(say """hi""" with C:\temp)"},
    {3, "Total", MemberKind::Property, kTotalParams, ResultKind::Field, "property Total"},
};
constexpr std::string_view kStubProgIds[] = {"Shop.Thing", "Shop.Thing.1"};
constexpr InterfaceInfo kThing = {"IThing", "IThing Interface", kStubProgIds, kStubMembers};

std::string StubOf(const InterfaceInfo& itf) {
    const InterfaceInfo* interfaces[] = {&itf};
    std::ostringstream out;
    PythonStubWriter(interfaces).Write(out);
    return out.str();
}

TEST(PythonStubWriter, WritesOneTypedMemberEachAsThePackageNamesThem) {
    const std::string stub = StubOf(kThing);
    const std::string_view expected[] = {
        "class Thing(AutomationObject):\n",
        "(program id Shop.Thing, Shop.Thing.1)",
        // The package appends '_' to a keyword; the out parameter is the return type.
        "    def Sell(self, lambda_: int, Name: str) -> int:\n",
        "    def Stamp(self) -> None:\n",
        "    @property\n    def Total(self) -> float:\n",
        "    @Total.setter\n    def Total(self, value: float) -> None: ...\n",
    };
    for (const std::string_view line : expected) {
        EXPECT_NE(stub.find(line), std::string::npos) << line << "\n" << stub;
    }
}

TEST(PythonStubWriter, KeepsQuotesAndBackslashesOfADocStringAsText) {
    const std::string stub = StubOf(kThing);
    EXPECT_NE(stub.find(R"(say \"\""hi\"\"" with C:\\temp)"), std::string::npos) << stub;
    EXPECT_EQ(stub.find(R"("""hi)"), std::string::npos) << stub;
}

TEST(PythonStubWriter, NamesTheClassAfterTheInterface) {
    EXPECT_EQ(PythonStubWriter::ClassName("IKorvel5"), "Korvel5");
    EXPECT_EQ(PythonStubWriter::ClassName("IKV5Manager"), "KV5Manager");
    EXPECT_EQ(PythonStubWriter::ClassName("Thing"), "Thing");
}

}  // namespace
}  // namespace kv5::client
