/*
 * Pins the two member tables that clients depend on, along with the lookups over them and the
 * names of status codes. Some tests walk a whole table and check rules that hold for each record,
 * such as numbering, unique names and the place of the out parameter. Others compare chosen
 * records with literal copies, so a deliberate change to one of those has to be made in the table
 * and here. The tests only read the tables, so their order does not matter.
 */
#include "member_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kv5 {
namespace {

// Shortens the calls below. The lookups by ProgId are compared with the address of this result, so
// it has to be the same object on each call.
const InterfaceInfo& Korvel5() {
    return MemberTable::Korvel5();
}

// Clients compiled against the interface call members by dispid: a gap, a duplicate or a
// member out of place would send their calls to the wrong operation.
TEST(MemberTableTest, DispidsRunFromOneToEightyNineInTableOrder) {
    const auto members = Korvel5().members;
    ASSERT_EQ(members.size(), 89u);
    // The dispid is the index plus one: index 0 holds 1 and index 88 holds 89. This single
    // equation rules out gaps, duplicates and a wrong order at once.
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].dispid, static_cast<std::int32_t>(i + 1)) << members[i].name;
    }
}

TEST(MemberTableTest, EveryMemberIsWellFormed) {
    std::set<std::string_view> names;
    for (const MemberInfo& m : Korvel5().members) {
        // The insertion reports false when the name is already in the set, which is how a
        // duplicate shows. Two members with one name would make the lookup by name ambiguous.
        EXPECT_TRUE(names.insert(m.name).second) << "duplicate " << m.name;
        // The help has to open with the kind and the exact name, as in "method ZReportAsync. ", so
        // renaming a member means changing its help as well.
        EXPECT_TRUE(m.help.starts_with("method " + std::string(m.name) + ". ")) << m.help;
        EXPECT_EQ(m.kind, MemberKind::Method) << m.name;
        // A fresh set for each member: parameter names must differ within a member but may repeat
        // across members.
        std::set<std::string_view> paramNames;
        for (std::size_t i = 0; i < m.params.size(); ++i) {
            const ParamInfo& p = m.params[i];
            EXPECT_TRUE(paramNames.insert(p.name).second) << m.name << ": duplicate " << p.name;
            // Only the last parameter may be an out one, so a member has at most one.
            // In-parameters therefore start at index 0 without a break, and an argument's position
            // is also its parameter's index.
            EXPECT_TRUE(!p.out || i + 1 == m.params.size()) << m.name << ": out not last";
            // Cutting to 16 bits makes sense only for a Long that is passed in, so texts, doubles
            // and out parameters must not carry the mark.
            EXPECT_TRUE(!p.truncate16 || p.type == ValueType::Long) << m.name << " " << p.name;
            EXPECT_FALSE(p.out && p.truncate16) << m.name;
        }
        // A kind that sets an out value needs a member that has one, and the others none.
        const bool setsValue = m.result == ResultKind::Amount || m.result == ResultKind::Total ||
                               m.result == ResultKind::Text || m.result == ResultKind::AnyText ||
                               m.result == ResultKind::Field;
        // Special is left out because it says nothing about an out value: Init is Special and has
        // none, while GetPrinterKeyPosition is Special and has one.
        if (m.result != ResultKind::Special) {
            EXPECT_EQ(setsValue, MemberTable::OutParam(m) != nullptr) << m.name;
        }
    }
}

// A few members whose every detail clients depend on.
TEST(MemberTableTest, MembersMatchTheInterface) {
    // A copy of the four details compared, written out as literals, so that the expectation does
    // not come from the table it checks.
    struct Param {
        std::string_view name;
        ValueType type;
        bool out;
        bool truncate16;
    };
    struct Case {
        std::int32_t dispid;
        std::string_view name;
        std::vector<Param> params;
        ResultKind result;
    };
    constexpr auto L = ValueType::Long;
    constexpr auto T = ValueType::Text;
    constexpr auto D = ValueType::Double;
    // The last flag of a parameter tells whether only its low 16 bits are used. In FiscalLine it
    // is set for GoodsDividual and the two tax indexes but not for Qty, Price or Article, which
    // keep all 32 bits. MoveCash likewise cuts its direction and not its sum. Setting the flag on
    // an amount would silently change any value that does not fit 16 bits.
    const Case cases[] = {
        {1,
         "Init",
         {{"PortNumber", L, false, false},
          {"CashierName", T, false, false},
          {"CashierPassword", T, false, false},
          {"ShowStatusDialogs", L, false, false},
          {"CallerApplicationName", T, false, false}},
         ResultKind::Special},
        {2, "GetPortNumber", {{"pPortNumber", L, true, false}}, ResultKind::Field},
        {3, "Done", {}, ResultKind::None},
        {4, "LockPrinter", {{"TimeoutInMilliseconds", L, false, false}}, ResultKind::Special},
        {17,
         "FiscalLine",
         {{"GoodsName", T, false, false},
          {"Qty", L, false, false},
          {"Price", L, false, false},
          {"GoodsDividual", L, false, true},
          {"Tax1Index", L, false, true},
          {"Tax2Index", L, false, true},
          {"Article", L, false, false},
          {"ThisLineSum", L, true, false}},
         ResultKind::Amount},
        {25, "CloseCheck", {{"CheckSum", L, true, false}}, ResultKind::Total},
        {31,
         "MoveCash",
         {{"MoveDirection", L, false, true}, {"CashSum", L, false, false}},
         ResultKind::Flag32},
        {33, "GetPrinterKeyPosition", {{"KeyPosition", L, true, false}}, ResultKind::Special},
        {42, "GetTaxesInfoXML", {{"TaxesInfo", T, true, false}}, ResultKind::AnyText},
        {51,
         "PeriodicalFiscalReportDate",
         {{"DateFrom", D, false, false}, {"DateTo", D, false, false}},
         ResultKind::Flag},
        {52, "Feed", {{"LinesToFeed", L, false, true}}, ResultKind::Flag},
        {65, "GetLastErrorMessage", {{"ErrorMessage", T, true, false}}, ResultKind::Text},
        {75, "GetLastLineTaxes", {{"LineTaxes", L, true, false}}, ResultKind::Field},
        {80, "SetContinousPaperPrintMode", {{"ContinousPaper", L, false, false}}, ResultKind::Flag},
        {89, "PrintZeroZReport", {}, ResultKind::Flag},
    };
    for (const Case& c : cases) {
        // Looking up by dispid and then comparing the name pins the pair, so two members that
        // swapped places would be noticed.
        const MemberInfo* m = MemberTable::Find(Korvel5(), c.dispid);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->name, c.name);
        EXPECT_EQ(m->result, c.result) << c.name;
        // Fatal, because the loop below indexes the table's parameters by the expected count.
        ASSERT_EQ(m->params.size(), c.params.size()) << c.name;
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            const ParamInfo& p = m->params[i];
            EXPECT_EQ(p.name, c.params[i].name) << c.name;
            EXPECT_EQ(p.type, c.params[i].type) << c.name << " " << p.name;
            EXPECT_EQ(p.out, c.params[i].out) << c.name << " " << p.name;
            EXPECT_EQ(p.truncate16, c.params[i].truncate16) << c.name << " " << p.name;
        }
    }
}

TEST(MemberTableTest, HelpStringsClientsKnowAreKeptWordForWord) {
    // Whole strings are compared, so a change of a single letter or digit in one of these helps
    // fails here.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"SetCheckMessagesMode",
         "method SetCheckMessagesMode. Set check mode: 1-sales, 2-bus tickets, 3-lombards, "
         "3-bet businness"},
        {"ZReportAsync",
         "method ZReportAsync. Prints ZReport on the printer. Does not wait for completion"},
        {"SetReportsModePassword",
         "method SetReportsModePassword. Set reports mode password for Korvel-7"},
    };
    for (const auto& [name, help] : cases) {
        const MemberInfo* m = MemberTable::Find(Korvel5(), name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->help, help);
    }
}

TEST(MemberTableTest, LookUpByNameDispidAndProgId) {
    const MemberInfo* byName = MemberTable::Find(Korvel5(), "FiscalLineEx");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->dispid, 18);
    // The pointers are compared, not the contents: both lookups must lead to the same record in
    // the table.
    EXPECT_EQ(MemberTable::Find(Korvel5(), std::int32_t{18}), byName);
    // The 10 counts in-parameters only; ThisLineSum comes on top of them as the out parameter.
    EXPECT_EQ(MemberTable::InCount(*byName), 10u);
    EXPECT_EQ(MemberTable::OutParam(*byName)->name, "ThisLineSum");

    const MemberInfo* done = MemberTable::Find(Korvel5(), "Done");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(MemberTable::InCount(*done), 0u);
    // A member that returns nothing gives a null pointer here, so callers must test it before use.
    EXPECT_EQ(MemberTable::OutParam(*done), nullptr);

    // Names match exactly, as the transport passes them on.
    EXPECT_EQ(MemberTable::Find(Korvel5(), "fiscallineex"), nullptr);
    EXPECT_EQ(MemberTable::Find(Korvel5(), ""), nullptr);
    // 0 and 90 lie just outside the range 1 to 89. Taken as positions, the three would be -1, -2
    // and 89, none of them inside a table of 89 entries, so the lookup has to reject both ends.
    for (std::int32_t dispid : {0, -1, 90}) {
        EXPECT_EQ(MemberTable::Find(Korvel5(), dispid), nullptr) << dispid;
    }

    // The ProgId is accepted without a version or with version 1, and both lead to the same
    // interface object. Another version or another letter case gives null.
    EXPECT_EQ(MemberTable::ForProgId("KV5Manager.Korvel5"), &Korvel5());
    EXPECT_EQ(MemberTable::ForProgId("KV5Manager.Korvel5.1"), &Korvel5());
    EXPECT_EQ(MemberTable::ForProgId("kv5manager.korvel5"), nullptr);
    EXPECT_EQ(MemberTable::ForProgId("KV5Manager.Korvel5.2"), nullptr);
    EXPECT_EQ(Korvel5().name, "IKorvel5");
    EXPECT_EQ(Korvel5().help, "IKorvel5 Interface");
}

TEST(MemberTableTest, StatusCodesHaveTheirNamesAndOthersTheirNumber) {
    // A code without a name of its own is written as 0x and eight hexadecimal digits, padded with
    // zeros: 1 becomes 0x00000001.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {hresult::kOk, "S_OK"},
        {hresult::kFail, "E_FAIL"},
        {hresult::kInvalidArg, "E_INVALIDARG"},
        {hresult::kOutOfMemory, "E_OUTOFMEMORY"},
        {hresult::kSynchTimeout, "CONTEXT_E_SYNCH_TIMEOUT"},
        {0x80004001, "0x80004001"},
        {1, "0x00000001"},
    };
    for (const auto& [hr, name] : cases) {
        EXPECT_EQ(hresult::Name(hr), name);
    }
    // Pins the number itself and its unsigned reading: 0x80004005 is 2147483648 + 16389 =
    // 2147500037. As a signed 32-bit value it would be negative.
    EXPECT_EQ(hresult::kFail, 2147500037u);
}

}  // namespace
}  // namespace kv5

namespace kv5 {
namespace {

// Legacy clients call the application object by dispid and by the legacy names.
TEST(LegacyMemberTableTest, NinetyOneMembersInDispidOrderTwelveOfThemProperties) {
    const InterfaceInfo& app = MemberTable::Application();
    EXPECT_EQ(app.name, "IKV5Manager");
    // Fatal, since the numbering check in the loop means little for a table of another length.
    ASSERT_EQ(app.members.size(), 91u);
    std::set<std::string_view> names;
    int properties = 0;
    for (std::size_t i = 0; i < app.members.size(); ++i) {
        const MemberInfo& m = app.members[i];
        EXPECT_EQ(m.dispid, static_cast<std::int32_t>(i + 1)) << m.name;
        EXPECT_TRUE(names.insert(m.name).second) << "duplicate " << m.name;
        // Every member returns its result as the value.
        ASSERT_NE(MemberTable::OutParam(m), nullptr) << m.name;
        // Here the first word of the help depends on the kind, while in IKorvel5 every member is a
        // method.
        const std::string kind = m.kind == MemberKind::Property ? "property " : "method ";
        EXPECT_TRUE(m.help.starts_with(kind + std::string(m.name) + ". ")) << m.help;
        if (m.kind == MemberKind::Property) {
            ++properties;
            // Every member was just required to have an out parameter, so a single parameter must
            // be that value. It bears the property's own name.
            EXPECT_EQ(m.params.size(), 1u) << m.name << ": a property is its value alone";
            EXPECT_EQ(m.params[0].name, m.name);
        }
    }
    EXPECT_EQ(properties, 12);
}

TEST(LegacyMemberTableTest, LegacyNamesWhereTheyDifferFromIKorvel5) {
    struct Case {
        std::string_view member;
        std::size_t index;
        std::string_view name;
    };
    // The index counts from 0, so 9 in FiscalLineEx is the tenth parameter. Clients that know the
    // legacy names would not recognise those of IKorvel5, so the two tables must not be made
    // alike.
    const Case cases[] = {
        {"FiscalLine", 0, "GoodName"},       {"OpenCheck", 0, "Department"},
        {"FreeTextLine", 2, "DoubleStrike"}, {"SetShowPrinterStatus", 0, "ShowStatus"},
        {"FiscalLineEx", 9, "Discount"},     {"InitEx", 5, "RemoteHostName"},
        {"SetOnSaleTaxes", 0, "On"},         {"PeriodicalFiscalReportDate", 1, "DateTo"},
    };
    for (const Case& c : cases) {
        const MemberInfo* m = MemberTable::Find(MemberTable::Application(), c.member);
        ASSERT_NE(m, nullptr) << c.member;
        // Fatal, because the parameter is read by this index next; index 9 needs at least 10
        // parameters.
        ASSERT_GT(m->params.size(), c.index) << c.member;
        EXPECT_EQ(m->params[c.index].name, c.name) << c.member;
    }
    // The same dispid means different members in the two interfaces: 65 is InitEx here and
    // GetLastErrorMessage in IKorvel5. A number must be looked up in the interface the client
    // called.
    EXPECT_EQ(MemberTable::Find(MemberTable::Application(), 65)->name, "InitEx");
    EXPECT_EQ(MemberTable::Find(MemberTable::Application(), 79)->name, "SetLinePrintingOn");
    EXPECT_EQ(MemberTable::ForProgId("KV5Manager.Application"), &MemberTable::Application());
    // The application object is known only by its ProgId without a version, unlike Korvel5, which
    // also answers to version 1.
    EXPECT_EQ(MemberTable::ForProgId("KV5Manager.Application.1"), nullptr);
}

}  // namespace
}  // namespace kv5
