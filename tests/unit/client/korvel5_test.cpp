#include "kv5/client/korvel5.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "member_table.h"

namespace kv5::client {
namespace {

using test::FakeManager;
using Json = nlohmann::json;
using Response = FakeManager::Response;

ConnectOptions Token() {
    ConnectOptions options;
    options.token = "s3cret";
    options.startManager = false;
    return options;
}

// --- every typed method against the member table

// Sample arguments, distinct per position. Numbers beyond 16 bits check that the client
// passes them whole: cutting a 16-bit parameter is the manager's business, not the client's.
std::int32_t SampleLong(int i) {
    return 0x7FFF0000 + i;
}
double SampleDate(int i) {
    return 40000.5 + i;
}
std::string SampleText(int i) {
    return "Текст " + std::to_string(i);
}

Json SampleJson(ValueType type, int i) {
    switch (type) {
        case ValueType::Long:
            return SampleLong(i);
        case ValueType::Double:
            return SampleDate(i);
        case ValueType::Text:
            break;
    }
    return SampleText(i);
}

// What a typed method returned, whatever its type.
struct Observed {
    std::uint32_t hr;
    std::optional<Value> value;
};

Observed Outcome(const Status& s) {
    return {s.hr, std::nullopt};
}
template <class T>
Observed Outcome(const Result<T>& r) {
    return {r.hr, r.value ? std::optional<Value>(*r.value) : std::nullopt};
}

struct TypedCall {
    const char* member;
    std::function<Observed(Korvel5&)> call;
};

const TypedCall kTypedCalls[] = {
#include "korvel5_calls.inc"
};

// The value FakeManager::Echo gives for the member's out parameter.
std::optional<Value> EchoedValue(const MemberInfo& m) {
    const ParamInfo* out = MemberTable::OutParam(m);
    if (out == nullptr) {
        return std::nullopt;
    }
    switch (out->type) {
        case ValueType::Long:
            return Value(std::int32_t{7});
        case ValueType::Double:
            return Value(40000.25);
        case ValueType::Text:
            break;
    }
    return Value(std::string("відповідь"));
}

// The typed class is generated from the table; this checks what the generator made of each
// member: the name it calls, its in-parameters in order and of their types, the out
// parameter left out, and the out value read back as the member's type.
TEST(TypedKorvel5Test, EveryTypedMethodCallsItsMemberAsTheTableDescribesIt) {
    FakeManager manager;
    Connection connection(manager.Host(), Token());
    Korvel5 korvel(connection);
    for (const TypedCall& typed : kTypedCalls) {
        const MemberInfo* m = MemberTable::Find(MemberTable::Korvel5(), typed.member);
        ASSERT_NE(m, nullptr) << typed.member;
        const Observed outcome = typed.call(korvel);

        const Json request = manager.Requests().back();
        Json args = Json::array();
        for (std::size_t i = 0; i < MemberTable::InCount(*m); ++i) {
            args.push_back(SampleJson(m->params[i].type, static_cast<int>(i)));
        }
        const Json expected = {
            {"object", 1}, {"member", typed.member}, {"args", args}, {"kind", "call"}};
        EXPECT_EQ(request["params"], expected) << typed.member;
        EXPECT_EQ(outcome.hr, 0u) << typed.member;
        EXPECT_EQ(outcome.value, EchoedValue(*m)) << typed.member;
    }
}

TEST(TypedKorvel5Test, EveryMemberOfTheTableHasATypedMethod) {
    std::vector<std::string> typed;
    for (const TypedCall& call : kTypedCalls) {
        typed.emplace_back(call.member);
    }
    std::vector<std::string> table;
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        table.emplace_back(m.name);
    }
    EXPECT_EQ(typed, table);
}

// --- status codes and out values

TEST(TypedKorvel5Test, AFailedMemberGivesItsStatusAndOnlyTheValueItSet) {
    FakeManager manager([](const Json& request) {
        const std::string member = request["params"].value("member", "");
        if (member == "GetCheckResult") {
            return Response::Send(
                FakeManager::Result(request, {{"hr", 2147500037u}, {"hrName", "E_FAIL"}}));
        }
        if (member == "FiscalLineEx") {
            return Response::Send(FakeManager::Result(
                request, {{"hr", 2147500037u}, {"hrName", "E_FAIL"}, {"value", -3}}));
        }
        if (member == "LockPrinter") {
            return Response::Send(FakeManager::Result(
                request, {{"hr", 2147803142u}, {"hrName", "CONTEXT_E_SYNCH_TIMEOUT"}}));
        }
        return FakeManager::Echo(request);
    });
    Connection connection(manager.Host(), Token());
    Korvel5 korvel(connection);

    const Result<std::string> text = korvel.GetCheckResult();
    EXPECT_FALSE(text.Ok());
    EXPECT_EQ(text.Name(), "E_FAIL");
    EXPECT_FALSE(text.value.has_value());

    const Result<std::int32_t> line = korvel.FiscalLineEx("Хліб", 1000, 1250, 0, 1, 0, 0, 0, "", 0);
    EXPECT_EQ(line.hr, 0x80004005u);
    EXPECT_EQ(line.value, -3);

    const Status lock = korvel.LockPrinter(0);
    EXPECT_EQ(lock.Name(), "CONTEXT_E_SYNCH_TIMEOUT");
}

TEST(TypedKorvel5Test, AnOutValueOfTheWrongTypeIsAProtocolError) {
    FakeManager manager([](const Json& request) {
        if (request["method"] == "invoke") {
            return Response::Send(FakeManager::Result(request, {{"hr", 0}, {"value", "seven"}}));
        }
        return FakeManager::Echo(request);
    });
    Connection connection(manager.Host(), Token());
    Korvel5 korvel(connection);
    try {
        (void)korvel.GetPortNumber();
        ADD_FAILURE() << "a text taken for a number";
    } catch (const Error& e) {
        EXPECT_EQ(e.GetKind(), Error::Kind::Protocol);
    }
}

// --- the object's life

std::vector<std::string> Methods(const FakeManager& manager) {
    std::vector<std::string> methods;
    for (const Json& r : manager.Requests()) {
        methods.push_back(r["method"]);
    }
    return methods;
}

TEST(TypedKorvel5Test, TheObjectIsReleasedOnceWhenItsOwnerGoes) {
    FakeManager manager;
    Connection connection(manager.Host(), Token());
    {
        Korvel5 first(connection);
        Korvel5 moved(std::move(first));
        EXPECT_EQ(moved.Id(), 1);
    }
    EXPECT_EQ(Methods(manager), (std::vector<std::string>{"create", "release"}));
    EXPECT_EQ(manager.Requests().back()["params"]["object"], 1);
}

// The manager releases a connection's objects when it ends, so a handle that outlives its
// connection's failure has nothing to do, and must not throw from its destructor.
TEST(TypedKorvel5Test, AHandleOutlivingItsConnectionsFailureGoesQuietly) {
    FakeManager manager([](const Json& request) {
        return request["method"] == "invoke" ? Response::Drop() : FakeManager::Echo(request);
    });
    Connection connection(manager.Host(), Token());
    {
        Korvel5 korvel(connection);
        EXPECT_THROW((void)korvel.Done(), Error);
    }
    EXPECT_EQ(Methods(manager), (std::vector<std::string>{"create", "invoke"}));
}

}  // namespace
}  // namespace kv5::client
