/*
 * Checks the path from a member and its automation arguments to an engine call, and from the
 * engine's result back to a status, an optional value and an optional reason. The first tests hold
 * the bindings against the member table or call an engine with no device. The rest use a fixture
 * whose register answers or refuses commands as the test tells it, and whose log shows what went
 * over the line. Within a test the calls share one engine, so an open check or an unread error
 * code carries over to the next call.
 */
#include "member_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "engine_on_line.h"
#include "kv5_core.h"
#include "member_args.h"
#include "member_table.h"
#include "string_table.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using test::Args;
using test::DefaultArgs;

// An unknown name is recorded as a failure and answered with an empty record, so the caller's test
// goes on without a null reference. The record is static because the function returns a reference
// to it.
const MemberInfo& Member(std::string_view name) {
    const MemberInfo* m = MemberTable::Find(MemberTable::Korvel5(), name);
    if (m == nullptr) {
        ADD_FAILURE() << "no member " << name;
        static const MemberInfo kNone{};
        return kNone;
    }
    return *m;
}

// The engine operation bound to a member takes what the member passes: a parameter of
// another type, or a 16-bit mark the engine does not share, would convert wrongly.
TEST(MemberBindingTest, EveryDeviceMemberIsBoundToAnOperationOfItsShape) {
    // The members the binding must leave alone. The comparison below works both ways: a listed
    // member that gets bound fails, and so does any other member left unbound.
    const std::set<std::string_view> answeredByTheObject = {"Init", "GetPortNumber", "Done",
                                                            "LockPrinter", "UnlockPrinter"};
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        EXPECT_EQ(MemberBinding::Binds(m), !answeredByTheObject.contains(m.name)) << m.name;
        if (!MemberBinding::Binds(m)) {
            continue;
        }
        const auto engine = MemberBinding::EngineParams(m);
        // Stops the test on a mismatch, because the loop below uses one index for both lists. The
        // out parameter is not counted: it receives the result and has no counterpart among the
        // engine's parameters.
        ASSERT_EQ(engine.size(), MemberTable::InCount(m)) << m.name;
        for (std::size_t i = 0; i < engine.size(); ++i) {
            EXPECT_EQ(engine[i].type, m.params[i].type) << m.name << " " << m.params[i].name;
            EXPECT_EQ(engine[i].sixteenBit, m.params[i].truncate16)
                << m.name << " " << m.params[i].name;
        }
    }
}

// With no device every operation fails at once; whatever it gives must still be what the
// member promises: a status the member can give and an out value of the out parameter's
// type, or none.
TEST(MemberBindingTest, EveryBindingAnswersInItsMembersShapeWithoutADevice) {
    CKV5Core engine(test::QuietSettings());
    engine.SetShowErrorMessages(false);
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        if (!MemberBinding::Binds(m)) {
            continue;
        }
        // DefaultArgs gives one value of the right type for each in-parameter, so a failure here
        // does not come from the number or types of the arguments. The engine is shared by the
        // whole loop, and each member meets the state the members before it left.
        const InvokeResult r = MemberBinding::Invoke(m, engine, DefaultArgs(m));
        EXPECT_TRUE(r.hr == hresult::kOk || r.hr == hresult::kFail) << m.name;
        const ParamInfo* out = MemberTable::OutParam(m);
        if (!r.value.has_value()) {
            continue;
        }
        // A value without an out parameter would have nowhere to go. The check is fatal because
        // the type of the parameter is read next.
        ASSERT_NE(out, nullptr) << m.name << " gave a value it has no place for";
        if (out->type == ValueType::Long) {
            EXPECT_TRUE(std::holds_alternative<std::int32_t>(*r.value)) << m.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<std::string>(*r.value)) << m.name;
        }
    }
}

// Feed takes a single Long, so the three lists are wrong in count, in count again and in type. A
// mismatch has to come back as a failed status with no value, not as an exception out of the
// variant.
TEST(MemberBindingTest, ArgumentsThatDoNotFitFailWithoutThrowing) {
    CKV5Core engine(test::QuietSettings());
    const Args cases[] = {
        {},                                  // too few
        {std::int32_t{1}, std::int32_t{2}},  // too many
        {std::string("1")},                  // a text for a number
    };
    for (const Args& in : cases) {
        const InvokeResult r = MemberBinding::Invoke(Member("Feed"), engine, in);
        // The size names the case in the failure message: 0, 2 and 1 arguments are all different.
        EXPECT_EQ(r.hr, hresult::kFail) << in.size();
        EXPECT_FALSE(r.value.has_value());
    }
    // Init has no binding, so invoking it here gives the same failed status as arguments that do
    // not fit.
    EXPECT_EQ(MemberBinding::Invoke(Member("Init"), engine, {}).hr, hresult::kFail);
}

// Texts reach the engine in Windows-1251 and come back in UTF-8; a character Windows-1251
// has no place for becomes '?', one character for one.
TEST(MemberBindingTest, TextsCrossTheBoundaryInBothDirections) {
    CKV5Core engine(test::QuietSettings());
    const InvokeResult set = MemberBinding::Invoke(Member("SetRegistrationModePassword"), engine,
                                                   {std::string("Ґа€😀中")});
    EXPECT_EQ(set.hr, hresult::kOk);
    EXPECT_FALSE(set.value.has_value());
    // Ґ, а and € have the Windows-1251 codes A5, E0 and 88. The emoji takes four bytes in UTF-8
    // and 中 takes three, yet each gives a single '?', so the replacement goes by character and not
    // by byte.
    EXPECT_EQ(engine.GetModePasswords().registration, "\xA5\xE0\x88??");
    EXPECT_EQ(engine.GetModePasswords().reports, ModePasswords{}.reports);

    // The error is put into the engine directly, so the way back can be checked without a device.
    // The number selects the text: the member must return string 1003 converted to UTF-8.
    engine.SetLastError(1003, "CONNTIMEOUT");
    const InvokeResult message = MemberBinding::Invoke(Member("GetLastErrorMessage"), engine, {});
    ASSERT_EQ(message.hr, hresult::kOk);
    EXPECT_EQ(std::get<std::string>(*message.value),
              CodePage::Win1251ToUtf8(StringTable::Text(1003)));
}

// Each result kind on a register that answers what the test says.
class BindingOnLineTest : public test::EngineOnLineTest {
protected:
    // A fatal assertion inside a called function ends only that function. The wrappers stop this
    // SetUp as well, so no answers are set on a fixture that is only half ready.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EngineOnLineTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(Become(test::kClass4));
        Answer("FISC", {"FISC0", "READY"});
    }
    InvokeResult Call(std::string_view name, Args in = {}) {
        return MemberBinding::Invoke(Member(name), engine, in);
    }
    // Arguments of FiscalLine in table order: name, quantity 3, price 1050, the dividual, two tax
    // indexes and the article. With dividual 0 the expected sum is 3 x 1050 = 3150. Tests that
    // need another price or tax overwrite the element by its position, so the order matters to
    // them too.
    static Args Line(std::int32_t dividual) {
        // No tax: the register's tax table is empty.
        return {std::string("Молоко"), std::int32_t{3}, std::int32_t{1050}, dividual,
                std::int32_t{0},       std::int32_t{0}, std::int32_t{0}};
    }
    // What a call puts on the line.
    std::vector<std::string> Sent(std::string_view name, Args in) {
        // The mark is taken before the call, so the result holds only what this call sent and not
        // the traffic of the setup or of earlier calls.
        const std::size_t mark = log.Mark();
        Call(name, std::move(in));
        return log.SentSince(mark);
    }
};

TEST_F(BindingOnLineTest, SixteenBitArgumentsKeepTheirLowBitsOnTheWire) {
    // 65541 is 65536 + 5, so its low 16 bits are 5. Likewise -65536 has sixteen zero low bits and
    // must be sent as 0.
    EXPECT_EQ(Sent("Feed", {std::int32_t{65541}}), Sent("Feed", {std::int32_t{5}}));
    EXPECT_EQ(Sent("Feed", {std::int32_t{-65536}}), Sent("Feed", {std::int32_t{0}}));

    // A line is turned down when no check is open, so one is opened before the two lines are
    // compared. The dividual 65537 is 65536 + 1 and must reach the wire as 1.
    ASSERT_EQ(Call("OpenCheck", {std::string("1")}).hr, hresult::kOk);
    const std::vector<std::string> wide = Sent("FiscalLine", Line(65537));
    const std::vector<std::string> narrow = Sent("FiscalLine", Line(1));
    // Two empty lists would compare equal, so the first is required to hold something.
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide, narrow);
}

// In order: each case meets the register and the engine as the cases before left them.
TEST_F(BindingOnLineTest, ResultKindsGiveTheirStatusAndValue) {
    struct Case {
        const char* what;
        const char* refuse;  // the register refuses commands starting so; "": none
        std::string_view member;
        Args in;
        std::uint32_t hr;
        std::optional<AutomationValue> value;
        const char* reason = nullptr;  // the code of the reason; nullptr: none
    };
    const auto none = std::nullopt;
    const std::string department = "1";
    const Args noArgs;
    // The refused opening records HARDPAPER. The first GetLastErrorCode returns it and uses it up,
    // so the second finds nothing and fails with NOERRORRECORDED. Then a check is opened, the line
    // gives 3150 and GetCheckSum reads the same 3150 back. Moving a case changes what the later
    // ones see.
    const Case cases[] = {
        {"flag, refused", "PREP", "OpenCheck", Args{department}, hresult::kFail, none, "HARDPAPER"},
        {"text", "", "GetLastErrorCode", noArgs, hresult::kOk, std::string("HARDPAPER")},
        {"text, empty", "", "GetLastErrorCode", noArgs, hresult::kFail, none, "NOERRORRECORDED"},
        {"flag", "", "OpenCheck", Args{department}, hresult::kOk, none},
        {"amount", "", "FiscalLine", Line(0), hresult::kOk, std::int32_t{3150}},
        {"field", "", "GetCheckSum", noArgs, hresult::kOk, std::int32_t{3150}},
        {"total, refused: success with the negative total", "COMP", "CloseCheck", noArgs,
         hresult::kOk, std::int32_t{-1}, "HARDPAPER"},
        {"amount, refused: the negative value is still given", "FISC", "FiscalLine", Line(0),
         hresult::kFail, std::int32_t{-1}, "HARDPAPER"},
        {"text, no check closed yet", "", "GetCheckResultXML", noArgs, hresult::kFail, none,
         "FAILED"},
        {"any text, empty", "", "LowGetNextPendingPrinterMessage", Args{std::int32_t{0}},
         hresult::kOk, std::string()},
        {"none, whatever the engine says", "", "LowSendMessageToPrinter", Args{std::string("AB")},
         hresult::kOk, none},
        {"key position, unreadable: no value", "CON", "GetPrinterKeyPosition", noArgs,
         hresult::kFail, none, "HARDPAPER"},
        // The fake register's blank record has the key nowhere: "other".
        {"key position", "", "GetPrinterKeyPosition", noArgs, hresult::kOk, std::int32_t{0}},
    };
    for (const Case& c : cases) {
        // The refusal of the previous case must not reach this one, so the answers are cleared and
        // the ready answer is given again. The case's own refusal comes last: where it is for
        // FISC, it has to prevail over that ready answer.
        ForgetAnswers();
        Answer("FISC", {"FISC0", "READY"});
        if (*c.refuse != '\0') {
            Refuse(c.refuse);
        }
        const InvokeResult r = Call(c.member, c.in);
        EXPECT_EQ(r.hr, c.hr) << c.what;
        // This compares presence, type and content together: no value, an empty text and the
        // number 0 are three different results.
        EXPECT_EQ(r.value, c.value) << c.what;
        EXPECT_EQ(r.reason ? r.reason->code : "", c.reason ? c.reason : "") << c.what;
    }
}

// A reason tells what went wrong in its own call: a refusal left unread by an earlier call
// is not mixed in, while the texts GetLastErrorCode gathers stay as they always were.
TEST_F(BindingOnLineTest, AReasonHoldsWhatWentWrongInItsOwnCallOnly) {
    Refuse("FEED", "HARDPAPER");
    const InvokeResult first = Call("Feed", {std::int32_t{1}});
    ASSERT_TRUE(first.reason);
    EXPECT_EQ(*first.reason,
              (FailureReason{"HARDPAPER", CodePage::Win1251ToUtf8(StringTable::Text(2020)),
                             ReasonSource::Device}));

    // A second code is used so that mixing would show: the reason must be SOFTSLZREP alone,
    // although HARDPAPER is still unread in the engine.
    Refuse("FEED", "SOFTSLZREP");
    const InvokeResult second = Call("Feed", {std::int32_t{1}});
    ASSERT_TRUE(second.reason);
    EXPECT_EQ(second.reason->code, "SOFTSLZREP");
    EXPECT_EQ(second.reason->message, CodePage::Win1251ToUtf8(StringTable::Text(2014)));

    ForgetAnswers();
    EXPECT_FALSE(Call("Feed", {std::int32_t{1}}).reason) << "a success carries none";
    // The success in between neither cleared nor added anything: both earlier codes are still
    // there, in the order they occurred and joined by a semicolon.
    EXPECT_EQ(Call("GetLastErrorCode").value, AutomationValue(std::string("HARDPAPER;SOFTSLZREP")));
}

// What the engine turns down itself, with or without a code of its own.
TEST_F(BindingOnLineTest, TheManagersOwnRefusalsCarryTheirCodes) {
    struct Case {
        const char* what;
        std::string_view member;
        Args in;
        std::uint32_t hr;
        std::optional<AutomationValue> value;
        const char* reason;  // nullptr: none
    };
    const Args noArgs;
    // Element 4 is Tax1Index and element 2 is Price. Tax 9 is one the model lacks, and price 0
    // makes the sum 3 x 0 = 0.
    Args taxTooHigh = Line(0);
    taxTooHigh[4] = std::int32_t{9};
    Args free = Line(0);
    free[2] = std::int32_t{0};
    // The first two cases need a closed check, and the third opens one for the lines after it.
    // Three cases return 0 with a success status, and only the reason tells the line sold for
    // nothing, which has none, from the two that were turned down.
    const Case cases[] = {
        {"a line with no check open", "FiscalLine", Line(0), hresult::kFail, std::int32_t{-1},
         "NOCHECKOPEN"},
        {"a closing with no check open: total 0", "CloseCheck", noArgs, hresult::kOk,
         std::int32_t{0}, "NOCHECKOPEN"},
        {"opened", "OpenCheck", Args{std::string("1")}, hresult::kOk, std::nullopt, nullptr},
        {"a line sold for nothing is no failure", "FiscalLine", free, hresult::kOk, std::int32_t{0},
         nullptr},
        {"a tax the model lacks: 0 and the engine's code", "FiscalLine", taxTooHigh, hresult::kOk,
         std::int32_t{0}, "INVALIDTAX"},
        {"a message longer than a frame", "LowSendMessageToPrinter", Args{std::string(100000, 'A')},
         hresult::kInvalidArg, std::nullopt, "INVALIDARG"},
    };
    for (const Case& c : cases) {
        const InvokeResult r = Call(c.member, c.in);
        EXPECT_EQ(r.hr, c.hr) << c.what;
        EXPECT_EQ(r.value, c.value) << c.what;
        EXPECT_EQ(r.reason ? r.reason->code : "", c.reason ? c.reason : "") << c.what;
        if (r.reason) {
            EXPECT_EQ(r.reason->source, ReasonSource::Manager) << c.what;
            EXPECT_FALSE(r.reason->message.empty()) << c.what;
        }
    }
}

TEST_F(BindingOnLineTest, SwitchesAndPasswordsChangeTheEngine) {
    // A value other than 0 or 1 is passed on purpose: 7 must switch the dialogs on just as 1 does.
    EXPECT_EQ(Call("SetShowPrinterStatus", {std::int32_t{7}}).hr, hresult::kOk);
    EXPECT_TRUE(engine.ShowStatusDialogs());
    EXPECT_EQ(Call("SetShowErrorMessages", {std::int32_t{1}}).hr, hresult::kOk);
    EXPECT_TRUE(engine.ShowErrorMessages());
    EXPECT_EQ(Call("SetShowErrorMessages", {std::int32_t{0}}).hr, hresult::kOk);
    EXPECT_FALSE(engine.ShowErrorMessages());

    Call("SetReportsModePassword", {std::string("1111")});
    Call("SetProgrammingModePassword", {std::string("2222")});
    EXPECT_EQ(engine.GetModePasswords().registration, ModePasswords{}.registration);
    EXPECT_EQ(engine.GetModePasswords().reports, "1111");
    EXPECT_EQ(engine.GetModePasswords().programming, "2222");

    // The serial number expected is that of the model the fixture's SetUp gave to the register.
    const InvokeResult serial = Call("GetPrinterSerialNumber");
    EXPECT_EQ(serial.hr, hresult::kOk);
    EXPECT_EQ(serial.value, AutomationValue(std::string(test::kClass4.serial)));
}

}  // namespace
}  // namespace kv5
