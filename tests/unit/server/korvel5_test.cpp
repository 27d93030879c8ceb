#include "korvel5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "automation_call.h"
#include "kv5_core.h"
#include "kv5_port_manager.h"
#include "member_table.h"
#include "object_factory.h"
#include "port_test_support.h"
#include "test_settings.h"

namespace kv5 {
namespace {

using test::Args;
using test::Call;
using test::InitArgs;

// Objects whose ports lead nowhere: COM3 is a path that does not exist, so a login fails
// at once, and only the object's own bookkeeping is seen.
class Korvel5Test : public ::testing::Test {
protected:
    Korvel5Test()
        : factory([this](int port) {
              ++enginesBuilt;
              EngineSettings s = test::QuietSettings();
              s.ports[3] = "/nonexistent/kv5-tests/tty";
              return std::make_unique<CKV5Core>(s, port);
          }) {}

    std::unique_ptr<AutomationObject> NewObject() { return factory.Create("KV5Manager.Korvel5"); }
    static std::int32_t PortNumberOf(AutomationObject& object) {
        const InvokeResult r = Call(object, "GetPortNumber");
        EXPECT_EQ(r.hr, hresult::kOk);
        return r.value ? std::get<std::int32_t>(*r.value) : -100;
    }

    // The factory's objects hand results over through the event loop: the application
    // comes first.
    QCoreApplication& app = test::ObjectTestApp();
    std::atomic<int> enginesBuilt{0};
    ObjectFactory factory;
};

TEST_F(Korvel5Test, TheFactoryServesItsThreeProgramIdsAndNothingElse) {
    for (std::string_view progid : {"KV5Manager.Korvel5", "KV5Manager.Korvel5.1"}) {
        const std::unique_ptr<AutomationObject> object = factory.Create(progid);
        ASSERT_NE(object, nullptr) << progid;
        EXPECT_EQ(&object->Interface(), &MemberTable::Korvel5());
    }
    const std::unique_ptr<AutomationObject> legacy = factory.Create("KV5Manager.Application");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(&legacy->Interface(), &MemberTable::Application());
    for (std::string_view progid : {"KV5Manager.Application.1", "kv5manager.korvel5", ""}) {
        EXPECT_EQ(factory.Create(progid), nullptr) << progid;
    }
}

// Every member but Init, GetPortNumber and Done needs an attached object; only the six
// check-total readers and closers also set their out value, to 0.
TEST_F(Korvel5Test, DeviceMembersFailUntilAttachedAndSetOnlyTheTotalsToZero) {
    const std::set<std::string_view> zeroed = {"GetCheckSum",       "GetCheckOnSaleTaxes",
                                               "GetCheckReturnSum", "GetCheckReturnOnSaleTaxes",
                                               "CloseCheck",        "CloseCheckEx"};
    const std::set<std::string_view> answeredWhenDetached = {"Init", "GetPortNumber", "Done"};
    // Kept for the next Init instead.
    const std::set<std::string_view> keptForInit = {"SetShowErrorMessages", "SetShowPrinterStatus"};

    const std::unique_ptr<AutomationObject> fresh = NewObject();
    const std::unique_ptr<AutomationObject> afterDone = NewObject();
    EXPECT_EQ(Call(*afterDone, "Done").hr, hresult::kOk);
    const std::unique_ptr<AutomationObject> afterFailedInit = NewObject();
    EXPECT_EQ(Call(*afterFailedInit, "Init", InitArgs(3, "Kasa")).hr, hresult::kFail);

    for (AutomationObject* object : {fresh.get(), afterDone.get(), afterFailedInit.get()}) {
        for (const MemberInfo& m : MemberTable::Korvel5().members) {
            if (answeredWhenDetached.contains(m.name)) {
                continue;
            }
            const InvokeResult r = Call(*object, m.name, test::DefaultArgs(m));
            if (keptForInit.contains(m.name)) {
                EXPECT_EQ(r.hr, hresult::kOk) << m.name;
                EXPECT_FALSE(r.reason) << m.name;
                continue;
            }
            EXPECT_EQ(r.hr, hresult::kFail) << m.name;
            EXPECT_EQ(r.reason ? r.reason->code : "", "NOTATTACHED") << m.name;
            if (zeroed.contains(m.name)) {
                EXPECT_EQ(r.value, AutomationValue(std::int32_t{0})) << m.name;
            } else {
                EXPECT_FALSE(r.value.has_value()) << m.name;
            }
        }
    }
    EXPECT_EQ(enginesBuilt, 1) << "only the Init built an engine";
}

TEST_F(Korvel5Test, PortNumberIsMinusOneUntilInitAndZeroAfterDoneOrAFailedInit) {
    const std::unique_ptr<AutomationObject> object = NewObject();
    EXPECT_EQ(PortNumberOf(*object), -1);
    EXPECT_EQ(Call(*object, "Done").hr, hresult::kOk);
    EXPECT_EQ(PortNumberOf(*object), 0);

    const std::unique_ptr<AutomationObject> failed = NewObject();
    EXPECT_EQ(Call(*failed, "Init", InitArgs(3, "Kasa")).hr, hresult::kFail);
    EXPECT_EQ(PortNumberOf(*failed), 0);
    EXPECT_TRUE(test::Rows(factory.Ports()).empty()) << "the failed login left its port";
    // The next Init builds a new engine and tries a new login.
    EXPECT_EQ(Call(*failed, "Init", InitArgs(3, "Kasa")).hr, hresult::kFail);
    EXPECT_EQ(enginesBuilt, 2);
}

// Port 0 would ask the person for a port the table cannot name: refused like the rest.
TEST_F(Korvel5Test, InitWithABadPortOrNoCallerNameChangesNothing) {
    const std::unique_ptr<AutomationObject> object = NewObject();
    const Args cases[] = {
        InitArgs(-1, "Kasa"),
        InitArgs(std::numeric_limits<std::int32_t>::min(), "Kasa"),
        InitArgs(0, "Kasa"),
        InitArgs(3, ""),
    };
    for (const Args& args : cases) {
        const InvokeResult r = Call(*object, "Init", args);
        EXPECT_EQ(r.hr, hresult::kInvalidArg) << std::get<std::int32_t>(args[0]);
        EXPECT_FALSE(r.value.has_value());
        EXPECT_EQ(PortNumberOf(*object), -1);
    }
    EXPECT_TRUE(test::Rows(factory.Ports()).empty());
    EXPECT_EQ(enginesBuilt, 0);
}

// The transport checks arguments before it calls; should something slip through, the
// call still gets exactly one answer.
TEST_F(Korvel5Test, ArgumentsOfTheWrongShapeAreAnsweredOnceWithFail) {
    const std::unique_ptr<AutomationObject> object = NewObject();
    const std::pair<std::string_view, Args> cases[] = {
        {"Init", {}},
        {"Init", {std::string("3"), std::string("a"), std::string("b"), 0, std::string("c")}},
        {"LockPrinter", {}},
    };
    for (const auto& [member, args] : cases) {
        test::PendingCall call(*object, member, args);
        ASSERT_TRUE(call.Wait().has_value()) << member;
        EXPECT_EQ(call.Wait()->hr, hresult::kFail) << member;
        EXPECT_EQ(call.Answers(), 1) << member;
    }
    EXPECT_EQ(PortNumberOf(*object), -1);
}

}  // namespace
}  // namespace kv5
