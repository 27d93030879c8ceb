/*
 * Drives the RPC server over real loopback sockets, with fake objects behind it, and checks
 * admission, requests, limits, shutdown, batches and raw WebSocket frames. Server and clients live
 * in one process, so a test has to pump the event loop, through PumpUntil or a client's waiting
 * calls, for anything to move. The world's gate can hold a ZReport half way, which lets a test
 * look at the server while a call is under way. Tests that need other limits call Start again
 * before they open clients. Results are checked both on the wire and in the world's record of
 * calls.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "automation_settings.h"
#include "fake_objects.h"
#include "member_table.h"
#include "raw_ws_client.h"
#include "rpc_connection.h"
#include "rpc_server.h"
#include "temp_folder.h"
#include "test_certificate.h"
#include "ws_test_client.h"

namespace kv5 {
namespace {

using test::ErrorCode;
using test::PumpUntil;
using test::WsTestClient;

const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kTillOrigin = QStringLiteral("https://till.example:8443");

// The transport in this process, over the fake objects, on a free loopback port.
class RpcServerTest : public ::testing::Test {
protected:
    // Brings up the application object that Qt's networking needs, then a server with default
    // limits; a test wanting others replaces it through Start.
    void SetUp() override {
        test::TestApp();
        Start({});
    }
    // A server with these limits in place of the one running.
    void Start(RpcLimits limits) {
        // The old server goes before the new one is built, so their objects do not mix in the
        // world's count. Clients have to be opened after this, as the new server has its own port.
        server_.reset();
        server_ = std::make_unique<RpcServer>(
            [this](std::string_view progid) { return world_.Create(progid); },
            ConnectionPolicy(kToken.toStdString(), {kTillOrigin}), std::move(limits));
        ListenEndpoint endpoint;
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
        QString error;
        ASSERT_TRUE(server_->Listen(endpoint, error)) << error.toStdString();
    }
    // Limits whose rate is measured by now_, which only the test moves.
    RpcLimits FakeClockLimits() {
        RpcLimits limits;
        // The lambda reads now_ through this at each call, so a test moves the server's time by
        // changing the member. now_ is declared before server_ and so outlives it.
        limits.clock = [this] { return now_; };
        return limits;
    }
    void TearDown() override {
        // Opened first, so that a test which failed half way does not leave a call held at the
        // gate while the server is being destroyed.
        world_.gate.Set();
        server_.reset();
    }

    // An empty token gives the bare address; otherwise the token goes into the query, where a
    // client that cannot set headers has to put it.
    QUrl Url(const QString& token = {}) const {
        QUrl url = server_->Url();
        if (!token.isEmpty()) {
            url.setQuery(QStringLiteral("token=") + token);
        }
        return url;
    }
    // A client that showed the token.
    std::unique_ptr<WsTestClient> Client(const QString& origin = {}) {
        auto client = std::make_unique<WsTestClient>(origin);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. A failed opening is reported here, and the test goes on.
        EXPECT_TRUE(client->Open(Url(), kToken));
        return client;
    }
    // Objects go away as the event loop runs, after a close for example, so the count is polled
    // and not read once. Returns false when it is not reached in time.
    bool WaitObjects(std::size_t count) {
        return PumpUntil([&] { return server_->ObjectCount() == count; });
    }

    test::FakeWorld world_;  // before the server: outlives every object
    RpcLimits::Clock::time_point now_{};
    std::unique_ptr<RpcServer> server_;
};

QJsonArray Args(std::initializer_list<QJsonValue> values) {
    return QJsonArray(values);
}

// --- who gets in

TEST_F(RpcServerTest, TheTokenIsRequiredAndChecked) {
    struct Case {
        const char* name;
        QString bearer;
        QString query;
        bool admitted;
    };
    const Case cases[] = {
        {"no token", {}, {}, false},
        {"wrong token in the header", kToken.left(63) + "0", {}, false},
        {"a shorter token", kToken.left(10), {}, false},
        {"wrong token in the query", {}, kToken.left(63) + "0", false},
        {"header", kToken, {}, true},
        {"query, as browsers send it", {}, kToken, true},
        {"a wrong header is not saved by a right query", "nonsense", kToken, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row, since a refused connection is closed and cannot be used for
        // the next one.
        WsTestClient client;
        // For a refused client the result is not checked: the refusal comes as a message over the
        // WebSocket, so the handshake itself gets through.
        const bool opened = client.Open(Url(c.query), c.bearer);
        if (c.admitted) {
            ASSERT_TRUE(opened);
            EXPECT_EQ(client.Invoke(client.Create(), "GetPortNumber", {}).value("value"), 7);
            continue;
        }
        // Refused before any request is read: the one message is -32002, then the close.
        client.Request("describe", {{"progid", "KV5Manager.Korvel5"}});
        const std::optional<QJsonObject> answer = client.Next();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(ErrorCode(*answer), -32002);
        // No request was read, so there is no id to echo; JSON-RPC uses null in that case.
        EXPECT_TRUE(answer->value("id").isNull());
        ASSERT_TRUE(client.WaitClosed());
        EXPECT_EQ(client.CloseCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        EXPECT_FALSE(client.HasMessage()) << "the request was never served";
    }
    // Two rows are admitted and each makes one GetPortNumber call; a third would mean that a
    // refused client reached an object.
    EXPECT_EQ(world_.started, 2) << "only the admitted clients' calls";
}

TEST_F(RpcServerTest, WebPagesGetInOnlyFromAllowedOrigins) {
    struct Case {
        QString origin;
        bool admitted;
    };
    // The third row is the allowed origin in other letter case and with a trailing slash, which
    // has to match all the same. The port is part of the comparison, so the row without 8443 is
    // refused.
    const Case cases[] = {
        {{}, true},  // a native program sends none
        {kTillOrigin, true},
        {"HTTPS://Till.Example:8443/", true},
        {"https://till.example", false},  // another port is another origin
        {"https://evil.example", false},
        {"null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.toStdString());
        WsTestClient client(c.origin);
        // The token is right in each row, so only the origin decides. Unlike a bad token, a bad
        // origin shows in Open itself, which returns false.
        EXPECT_EQ(client.Open(Url(kToken)), c.admitted);
        if (c.admitted) {
            EXPECT_GT(client.Create(), 0);
        }
    }
}

// --- the four methods

TEST_F(RpcServerTest, CreateInvokeAndReleaseAnObject) {
    auto client = Client();
    const qint64 object = client->Create("KV5Manager.Korvel5.1");
    ASSERT_GT(object, 0);
    EXPECT_EQ(world_.alive, 1);

    const QJsonObject byName = client->Invoke(object, "GetPortNumber", {});
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(byName, (QJsonObject{{"hr", 0}, {"hrName", "S_OK"}, {"value", 7}}));
    // Dispid 2 is GetPortNumber, so calling by number has to give the same answer as calling by
    // name; an empty array counts as no arguments.
    EXPECT_EQ(client->Invoke(object, 2, Args({})), byName) << "by dispid, with empty args";

    const QJsonObject failed = client->Invoke(object, "GetLastErrorMessage", {});
    // E_FAIL is 0x80004005, which is 2147500037 unsigned. That is beyond a signed 32-bit int, so
    // it is written as a double, which holds it exactly.
    EXPECT_EQ(failed, (QJsonObject{{"hr", 2147500037.0}, {"hrName", "E_FAIL"}}))
        << "status codes are unsigned, and no value is sent when none was set";

    const QJsonObject released = client->Call("release", {{"object", object}});
    EXPECT_EQ(released.value("result"), QJsonObject());
    EXPECT_EQ(world_.alive, 0);
    // A released number is treated like one that never existed. A number used again could let a
    // late call hit the wrong object, so the next one has to be higher.
    const QJsonObject after = client->Call(
        "invoke", {{"object", object}, {"member", "GetPortNumber"}, {"args", Args({})}});
    EXPECT_EQ(ErrorCode(after), -32001);
    EXPECT_GT(client->Create(), object) << "numbers are not used twice";
}

TEST_F(RpcServerTest, ArgumentsByPositionAndByNameReachTheObjectAlike) {
    auto client = Client();
    const qint64 object = client->Create();
    // The order is the method's own: name, quantity, price, dividual, two tax indexes, article.
    // The named form below lists the same values in another order, so equal records show that the
    // names were mapped to positions.
    const QJsonArray positional = Args({"Молоко «Ферма»", 3, 1050, 65537, 1, 0, -2147483648.0});
    const QJsonObject named{{"Article", -2147483648.0},
                            {"Tax2Index", 0},
                            {"GoodsName", "Молоко «Ферма»"},
                            {"Qty", 3},
                            {"GoodsDividual", 65537},
                            {"Price", 1050},
                            {"Tax1Index", 1}};
    const QJsonObject a = client->Invoke(object, "FiscalLine", positional);
    const QJsonObject b = client->Invoke(object, "FiscalLine", named);
    EXPECT_EQ(a.value("hrName"), "S_OK");
    EXPECT_EQ(a, b);

    const std::vector<test::FakeWorld::Recorded> calls = world_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // 65537 is 0x10001 and would be 1 if it had been cut to 16 bits on the way; the lowest 32-bit
    // value checks the other end of the range.
    const std::vector<AutomationValue> expected{
        std::string("Молоко «Ферма»"), 3, 1050, 65537, 1, 0, INT32_MIN};
    EXPECT_EQ(calls[0].args, expected) << "UTF-8 as sent, numbers not yet cut to 16 bits";
    EXPECT_EQ(calls[1].args, expected);

    const QJsonObject dates =
        client->Invoke(object, "PeriodicalFiscalReportDate", Args({45292.5, 45300}));
    EXPECT_EQ(dates.value("hrName"), "S_OK");
    ASSERT_EQ(world_.Calls().size(), 3u);
    // 45300 is sent as a whole number but must arrive as a double, since the parameter is one; a
    // stored int would not compare equal.
    EXPECT_EQ(world_.Calls()[2].args, (std::vector<AutomationValue>{45292.5, 45300.0}));
}

TEST_F(RpcServerTest, DescribeReturnsTheWholeMemberTable) {
    auto client = Client();
    const QJsonObject itf =
        client->Call("describe", {{"progid", "KV5Manager.Korvel5"}}).value("result").toObject();
    EXPECT_EQ(itf.value("interface"), "IKorvel5");
    const QJsonArray members = itf.value("members").toArray();
    // The count must be exact, as the rows are then read by index. Dispids run from 1 without
    // gaps, so index 16 is dispid 17 and index 50 is dispid 51.
    ASSERT_EQ(members.size(), 89);
    for (qsizetype i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].toObject().value("dispid"), i + 1);
    }
    const QJsonObject fiscalLine = members[16].toObject();
    EXPECT_EQ(fiscalLine.value("name"), "FiscalLine");
    EXPECT_EQ(fiscalLine.value("kind"), "method");
    EXPECT_EQ(fiscalLine.value("result"), "amount");
    const QJsonArray params = fiscalLine.value("params").toArray();
    // Seven in-parameters, as passed in the FiscalLine test above, and the out-parameter last at
    // index 7.
    ASSERT_EQ(params.size(), 8);
    EXPECT_EQ(params[3].toObject(), (QJsonObject{{"name", "GoodsDividual"},
                                                 {"type", "long"},
                                                 {"direction", "in"},
                                                 {"truncate16", true}}));
    EXPECT_EQ(params[7].toObject().value("direction"), "out");
    EXPECT_EQ(members[50].toObject().value("params").toArray()[0].toObject().value("type"),
              "double")
        << "PeriodicalFiscalReportDate takes dates";
}

// A client turns an answer's hr into its name and back only from what the manager says.
TEST_F(RpcServerTest, DescribeNamesEveryStatusCodeAnAnswerCarries) {
    auto client = Client();
    // The codes are asked for under another program id than the members; the answer maps names to
    // numbers.
    const QJsonObject hresults = client->Call("describe", {{"progid", "KV5Manager.Application"}})
                                     .value("result")
                                     .toObject()
                                     .value("hresults")
                                     .toObject();
    EXPECT_EQ(hresults.value("S_OK"), 0);
    EXPECT_EQ(hresults.value("E_FAIL"), 2147500037.0) << "unsigned, as in an answer's hr";
    for (const QString& name : hresults.keys()) {
        // Read with toInteger because E_FAIL does not fit an int, for which toInt would return its
        // default of 0. Each code is then turned back into a name, which must be the key it came
        // from.
        const auto hr = static_cast<std::uint32_t>(hresults.value(name).toInteger());
        EXPECT_EQ(QString::fromStdString(std::string(hresult::Name(hr))), name);
    }
}

// --- bad requests get a transport error and harm nothing

TEST_F(RpcServerTest, BadRequestsGetTheirTransportError) {
    // One connection and one object serve all the rows, so a row that broke either would show in
    // the rows after it and in the final call.
    auto client = Client();
    const qint64 object = client->Create();
    const QString obj = QString::number(object);
    struct Case {
        const char* name;
        QString request;
        int code;
    };
    // Wraps the rest of the params around the live object's number, and closes the braces of both
    // params and request. With a valid object, the fault lies in the part the row supplies.
    auto invoke = [&](const QString& rest) {
        return R"({"jsonrpc":"2.0","id":9,"method":"invoke","params":{"object":)" + obj + "," +
               rest + "}}";
    };
    // Some rows sit one step past a bound: dispid 90 where the table ends at 89, and 2147483648
    // and -2147483649 around the signed 32-bit range. Rows with unreadable JSON expect -32700,
    // readable JSON that is no request -32600, and wrong params -32602.
    const Case cases[] = {
        {"malformed JSON", R"({"jsonrpc":"2.0","id":9,"method":)", -32700},
        {"a bare string", R"("describe")", -32600},
        {"two values", R"(1,2)", -32700},
        {"no version", R"({"id":9,"method":"describe"})", -32600},
        {"version 1.0", R"({"jsonrpc":"1.0","id":9,"method":"describe"})", -32600},
        {"method a number", R"({"jsonrpc":"2.0","id":9,"method":5})", -32600},
        {"id an object", R"({"jsonrpc":"2.0","id":{},"method":"describe"})", -32600},
        {"params a number", R"({"jsonrpc":"2.0","id":9,"method":"describe","params":3})", -32600},
        {"params by position",
         R"({"jsonrpc":"2.0","id":9,"method":"describe","params":["KV5Manager.Korvel5"]})", -32602},
        {"unknown method", R"({"jsonrpc":"2.0","id":9,"method":"frobnicate","params":{}})", -32601},
        {"create without progid", R"({"jsonrpc":"2.0","id":9,"method":"create"})", -32602},
        {"create, unknown progid",
         R"({"jsonrpc":"2.0","id":9,"method":"create","params":{"progid":"Excel.Sheet"}})", -32602},
        {"describe, unknown progid",
         R"({"jsonrpc":"2.0","id":9,"method":"describe","params":{"progid":"Nope"}})", -32602},
        {"invoke, unknown object",
         R"({"jsonrpc":"2.0","id":9,"method":"invoke","params":{"object":999,"member":"Feed"}})",
         -32001},
        {"invoke, object a string",
         R"({"jsonrpc":"2.0","id":9,"method":"invoke","params":{"object":"1","member":"Feed"}})",
         -32602},
        {"release, unknown object",
         R"({"jsonrpc":"2.0","id":9,"method":"release","params":{"object":999}})", -32001},
        {"release, object a fraction",
         R"({"jsonrpc":"2.0","id":9,"method":"release","params":{"object":1.5}})", -32602},
        {"unknown member", invoke(R"("member":"NoSuchMember")"), -32601},
        {"member in the wrong case", invoke(R"("member":"getportnumber")"), -32601},
        {"unknown dispid", invoke(R"("member":90)"), -32601},
        {"member neither name nor number", invoke(R"("member":true)"), -32602},
        {"get on a method", invoke(R"("member":"GetPortNumber","kind":"get")"), -32601},
        {"put on a method", invoke(R"("member":"Feed","kind":"put","args":[1])"), -32601},
        {"unknown kind", invoke(R"("member":"Feed","kind":"jump","args":[1])"), -32602},
        {"too few arguments", invoke(R"("member":"FiscalLine","args":["Milk",1])"), -32602},
        {"too many arguments", invoke(R"("member":"Feed","args":[1,2])"), -32602},
        {"the out parameter passed", invoke(R"("member":"GetPortNumber","args":[0])"), -32602},
        {"args missing", invoke(R"("member":"Feed")"), -32602},
        {"args a string", invoke(R"("member":"Feed","args":"5")"), -32602},
        {"text for a number", invoke(R"("member":"Feed","args":["5"])"), -32602},
        {"true for a number", invoke(R"("member":"Feed","args":[true])"), -32602},
        {"a fraction for a whole number", invoke(R"("member":"Feed","args":[1.5])"), -32602},
        {"above 32-bit signed", invoke(R"("member":"Feed","args":[2147483648])"), -32602},
        {"below 32-bit signed", invoke(R"("member":"Feed","args":[-2147483649])"), -32602},
        {"a number for a text", invoke(R"("member":"OpenCheck","args":[5])"), -32602},
        {"null for a text", invoke(R"("member":"OpenCheck","args":[null])"), -32602},
        {"a NUL in a text", invoke(R"("member":"OpenCheck","args":["Dept\u0000 1"])"), -32602},
        {"a text for a date",
         invoke(R"("member":"PeriodicalFiscalReportDate","args":["2024-01-01",45300])"), -32602},
        {"by name, one missing", invoke(R"("member":"MoveCash","args":{"CashSum":5})"), -32602},
        {"by name, an unknown one", invoke(R"("member":"Feed","args":{"LinesToFeed":1,"Lines":2})"),
         -32602},
        {"by name, the out parameter",
         invoke(R"("member":"GetPortNumber","args":{"pPortNumber":0})"), -32602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent as raw text, since several rows are not valid JSON and could not be built by the
        // client's Request.
        client->Send(c.request.toUtf8());
        const std::optional<QJsonObject> answer = client->Next();
        ASSERT_TRUE(answer.has_value()) << "every bad request is answered";
        EXPECT_EQ(ErrorCode(*answer), c.code) << QJsonDocument(*answer).toJson().toStdString();
        EXPECT_FALSE(answer->value("error").toObject().value("message").toString().isEmpty());
        const QJsonValue id = answer->value("id");
        EXPECT_TRUE(id == 9 || id.isNull()) << "the id is echoed when it could be read";
    }
    // The content would pass as a request in a text frame, so the frame type alone has to cause
    // the error.
    client->SendBinary("{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"describe\"}");
    EXPECT_EQ(ErrorCode(client->Next().value_or(QJsonObject())), -32600) << "a binary frame";

    EXPECT_TRUE(world_.Calls().empty()) << "no bad request reached the object";
    EXPECT_EQ(client->Invoke(object, "GetPortNumber", {}).value("value"), 7)
        << "the connection and the object still work";
}

TEST_F(RpcServerTest, AnotherConnectionsObjectCannotBeUsedOrReleased) {
    auto owner = Client();
    auto other = Client();
    // The number is valid, but on the owner's connection only. The other client gets -32001, the
    // same code as for a number that does not exist, so the answer does not tell it that the
    // object is there.
    const qint64 object = owner->Create();
    const QJsonObject invoke =
        other->Call("invoke", {{"object", object}, {"member", "Feed"}, {"args", Args({1})}});
    EXPECT_EQ(ErrorCode(invoke), -32001);
    EXPECT_EQ(ErrorCode(other->Call("release", {{"object", object}})), -32001);
    EXPECT_TRUE(world_.Calls().empty());
    EXPECT_EQ(world_.alive, 1);
    // The owner's call has to work after both attempts, which shows that the refused release left
    // the object alone.
    EXPECT_EQ(owner->Invoke(object, "Feed", Args({1})).value("hrName"), "S_OK");
}

TEST_F(RpcServerTest, NotificationsGetNoAnswerAndOnlyAReleaseIsCarriedOut) {
    auto client = Client();
    const qint64 object = client->Create();
    // A second object for the release, so that the first one is still there for the request that
    // ends the test.
    const qint64 released = client->Create();
    const QString call = QStringLiteral(
        R"({"jsonrpc":"2.0","method":"invoke","params":{"object":%1,"member":"Feed","args":[4]}})");
    client->Send(call.arg(object).toUtf8());
    client->Send(R"({"jsonrpc":"2.0","method":"create","params":{"progid":"KV5Manager.Korvel5"}})");
    client->Send(R"({"jsonrpc":"2.0","method":"frobnicate"})");
    client->Send(QStringLiteral(R"({"jsonrpc":"2.0","method":"release","params":{"object":%1}})")
                     .arg(released)
                     .toUtf8());
    // Serves as a barrier: a connection is served in order, so when this answer arrives the four
    // notifications before it have been dealt with, and the counts below are final.
    const int id =
        client->Request("invoke", {{"object", object}, {"member", "Feed"}, {"args", Args({5})}});
    EXPECT_EQ(client->Next().value_or(QJsonObject()).value("id"), id)
        << "the first answer is the request's";
    const std::vector<test::FakeWorld::Recorded> calls = world_.Calls();
    ASSERT_EQ(calls.size(), 1u) << "an invoke without an id runs nothing";
    // The request passes 5 and the notification passed 4, so the recorded argument tells which of
    // the two ran.
    EXPECT_EQ(calls[0].args, std::vector<AutomationValue>{5});
    // Two objects were made by requests and one of them released, which leaves one; a create that
    // was carried out would make it two.
    EXPECT_EQ(world_.alive, 1) << "a create without an id made nothing; the release released";
}

// --- one connection in order, connections side by side

TEST_F(RpcServerTest, AConnectionsRequestsAreAnsweredInOrderWhileOthersGoOn) {
    auto slow = Client();
    auto other = Client();
    const qint64 slowObject = slow->Create();
    const qint64 otherObject = other->Create();
    // From here a ZReport stays held until the gate is set, while GetPortNumber goes through, as
    // the other connection's call shows.
    world_.gate.Reset();

    const int first = slow->Request("invoke", {{"object", slowObject}, {"member", "ZReport"}});
    const int second =
        slow->Request("invoke", {{"object", slowObject}, {"member", "GetPortNumber"}});
    const int third = slow->Request("describe", {{"progid", "KV5Manager.Korvel5"}});

    // The held call keeps the two behind it waiting, but not the other connection.
    EXPECT_EQ(other->Invoke(otherObject, "GetPortNumber", {}).value("value"), 7);
    // The two are the held ZReport and the other connection's call. A third would mean that the
    // slow connection's next request had started too early.
    EXPECT_EQ(world_.started, 2) << "GetPortNumber of the slow connection has not started";
    EXPECT_FALSE(slow->HasMessage());

    world_.gate.Set();
    // The ids are collected in the order of arrival and compared as a list, so an answer
    // overtaking another fails the test even if all three come.
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        const std::optional<QJsonObject> answer = slow->Next();
        ASSERT_TRUE(answer.has_value());
        ids.push_back(answer->value("id").toInt());
    }
    EXPECT_EQ(ids, (std::vector<int>{first, second, third}));
}

TEST_F(RpcServerTest, ManyClientsCallingAtOnceEachGetTheirOwnAnswers) {
    constexpr int kClients = 4;
    constexpr int kCalls = 50;
    std::vector<std::unique_ptr<WsTestClient>> clients;
    std::vector<qint64> objects;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(Client());
        objects.push_back(clients.back()->Create());
    }
    // Every client pipelines its calls; the answers come back from the strand's thread.
    for (int n = 0; n < kCalls; ++n) {
        for (int i = 0; i < kClients; ++i) {
            // The arguments differ for each call: client 2 in round 7 sends 2 and 7002. The loops
            // are nested so that the clients' requests are interleaved.
            clients[i]->Request("invoke", {{"object", objects[i]},
                                           {"member", "MoveCash"},
                                           {"args", Args({i, n * 1000 + i})}});
        }
    }
    for (int i = 0; i < kClients; ++i) {
        for (int n = 0; n < kCalls; ++n) {
            const std::optional<QJsonObject> answer = clients[i]->Next();
            ASSERT_TRUE(answer.has_value());
            // Ids count up from 1 for each client and Create took the first, so call n carries id
            // n + 2. Answers out of order or sent to the wrong client would break the sequence.
            EXPECT_EQ(answer->value("id"), n + 2);
            EXPECT_EQ(answer->value("result").toObject().value("hrName"), "S_OK");
        }
    }
    EXPECT_EQ(world_.Calls().size(), static_cast<std::size_t>(kClients * kCalls));
}

// --- limits and the end of a connection

TEST_F(RpcServerTest, AMessageOverOneMebibyteClosesOnlyItsConnection) {
    auto big = Client();
    auto other = Client();
    const qint64 object = other->Create();
    // The text alone fills the limit, so the JSON around it takes the message over.
    const QString text(RpcConnection::kMaxMessageBytes, u'x');
    big->Send(QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"invoke","params":)"
                             R"({"object":1,"member":"OpenCheck","args":["%1"]}})")
                  .arg(text)
                  .toUtf8());
    ASSERT_TRUE(big->WaitClosed());
    EXPECT_EQ(big->CloseCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_FALSE(big->HasMessage());
    EXPECT_EQ(other->Invoke(object, "GetPortNumber", {}).value("value"), 7);

    // Just under the limit is served.
    auto nearly = Client();
    const qint64 mine = nearly->Create();
    const QString frame = QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"invoke","params":)"
                                         R"({"object":%1,"member":"OpenCheck","args":["%2"]}})");
    // What is left for the text once the JSON around it is counted, with the object's number
    // filled in and the text empty. Filled with that many letters, the message is exactly
    // kMaxMessageBytes long; the count in characters equals bytes because it is all ASCII.
    const qsizetype room = RpcConnection::kMaxMessageBytes - frame.arg(mine).arg("").size();
    nearly->Send(frame.arg(mine).arg(QString(room, u'y')).toUtf8());
    const std::optional<QJsonObject> answer = nearly->Next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value("result").toObject().value("hrName"), "S_OK");
    ASSERT_EQ(world_.Calls().size(), 2u);
    // Record 0 is the other client's GetPortNumber and record 1 this OpenCheck; comparing lengths
    // shows that the long text was not cut.
    EXPECT_EQ(std::get<std::string>(world_.Calls()[1].args.at(0)).size(),
              static_cast<std::size_t>(room));
}

// A client that keeps sending behind a held call although every request is refused.
TEST_F(RpcServerTest, AFloodOfRefusedRequestsClosesTheConnection) {
    auto client = Client();
    const qint64 object = client->Create();
    world_.gate.Reset();
    client->Request("invoke", {{"object", object}, {"member", "ZReport"}});
    // The held call takes one of the queue's places, so this many further requests leave at least
    // one refusal more than may wait behind it.
    const std::size_t flood = RpcLimits{}.maxQueuedRequests + RpcConnection::kMaxRefusalsWaiting;
    for (std::size_t i = 0; i < flood; ++i) {
        client->Request("describe", {{"progid", "KV5Manager.Korvel5"}});
    }
    ASSERT_TRUE(client->WaitClosed());
    EXPECT_EQ(client->CloseCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // The connection is gone but its object is still in the call; only when the gate opens can the
    // call end and the object be released.
    world_.gate.Set();
    EXPECT_TRUE(WaitObjects(0)) << "its object goes once the held call is over";
}

TEST_F(RpcServerTest, AClientThatNeverReadsItsAnswersIsClosed) {
    auto other = Client();
    const qint64 object = other->Create();
    // A bare client that reads only when the test tells it to, so unread answers fill the socket
    // buffers and then the server.
    test::RawWsClient deaf(server_->Port(), kToken.toStdString());
    ASSERT_TRUE(deaf.Connected());
    // Both connections must be counted first. Otherwise the wait below, for a count of 1, could be
    // satisfied before the deaf client was even let in.
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 2; }));
    // Each describe answer is tens of kilobytes; the requests are small. Without a bound the
    // answers would pile up in the server for as long as the client keeps asking.
    const std::string describe =
        R"({"jsonrpc":"2.0","id":1,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}})";
    for (int i = 0; i < 4000; ++i) {
        deaf.QueueText(describe);
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Flush sends what the socket takes at the moment, so it is repeated while the server
            // runs in the same loop. The single connection left has to be the other client, which
            // is then called.
            deaf.Flush();
            return server_->ConnectionCount() == 1;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(other->Invoke(object, "GetPortNumber", {}).value("value"), 7);
}

TEST_F(RpcServerTest, OverTheRequestRateARequestIsRefusedAndTheConnectionGoesOn) {
    RpcLimits limits = FakeClockLimits();
    limits.requestRate = 1;
    limits.requestBurst = 3;
    Start(std::move(limits));
    // The burst of 3 is used up by the create and the two calls that follow. The clock stands
    // still, so the next request finds nothing left.
    auto client = Client();
    const qint64 object = client->Create();
    EXPECT_EQ(client->Invoke(object, "GetPortNumber", {}).value("value"), 7);
    EXPECT_EQ(client->Invoke(object, "GetPortNumber", {}).value("value"), 7);
    // Taken before the refused call, so the comparison below shows that Feed was turned down ahead
    // of the object.
    const std::size_t served = world_.Calls().size();

    const int id = client->Request("invoke", WsTestClient::InvokeParams(object, "Feed", Args({1})));
    const QJsonObject refused = client->Next().value_or(QJsonObject());
    EXPECT_EQ(ErrorCode(refused), -32003);
    EXPECT_EQ(refused.value("id"), id);
    EXPECT_EQ(ErrorCode(client->Call("describe", {{"progid", "KV5Manager.Korvel5"}})), -32003)
        << "still over the rate: no time has passed";
    EXPECT_EQ(world_.Calls().size(), served) << "the refused call never reached the object";

    // A second gives one request back, however many were refused meanwhile.
    now_ += std::chrono::seconds(1);
    // One second at one a second brings back one request, which Feed uses; the release right after
    // it is over the rate again. Had refusals cost something, Feed would have been refused too.
    EXPECT_EQ(client->Invoke(object, "Feed", Args({1})).value("hrName"), "S_OK");
    EXPECT_EQ(ErrorCode(client->Call("release", {{"object", object}})), -32003);
    EXPECT_FALSE(client->Closed());

    // Each connection has its own rate.
    auto other = Client();
    EXPECT_GT(other->Create(), 0);
}

TEST_F(RpcServerTest, BeyondTheQueueBoundRequestsAreRefusedInTheirTurn) {
    RpcLimits limits;
    // The call being served counts towards this bound: the held ZReport and the GetPortNumber
    // behind it fill the two places, and the next two requests are refused.
    limits.maxQueuedRequests = 2;
    Start(std::move(limits));
    auto client = Client();
    const qint64 object = client->Create();
    world_.gate.Reset();
    const int held = client->Request("invoke", {{"object", object}, {"member", "ZReport"}});
    const int queued = client->Request("invoke", {{"object", object}, {"member", "GetPortNumber"}});
    const int over1 = client->Request("describe", {{"progid", "KV5Manager.Korvel5"}});
    const int over2 =
        client->Request("invoke", WsTestClient::InvokeParams(object, "Feed", Args({1})));
    // All four are in before the held call ends: one served, one queued, two refusals.
    ASSERT_TRUE(PumpUntil([&] { return server_->WaitingCount() == 3; }));
    EXPECT_FALSE(client->HasMessage()) << "a refusal waits for the answers ahead of it";

    world_.gate.Set();
    const int expected[] = {held, queued, over1, over2};
    // ErrorCode gives 0 for an answer that holds a result. The refusals come last, in the order in
    // which their requests were sent.
    const int codes[] = {0, 0, -32003, -32003};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject answer = client->Next().value_or(QJsonObject());
        EXPECT_EQ(answer.value("id"), expected[i]);
        EXPECT_EQ(ErrorCode(answer), codes[i]);
    }
    EXPECT_EQ(world_.Calls().size(), 2u) << "the refused Feed never ran";
    EXPECT_EQ(client->Invoke(object, "Feed", Args({1})).value("hrName"), "S_OK")
        << "the connection is usable again";
}

TEST_F(RpcServerTest, BeyondTheObjectBoundNothingIsCreated) {
    RpcLimits limits;
    limits.maxObjectsPerConnection = 2;
    Start(std::move(limits));
    auto client = Client();
    const qint64 first = client->Create();
    ASSERT_GT(first, 0);
    ASSERT_GT(client->Create(), 0);
    const QJsonObject refused = client->Call("create", {{"progid", "KV5Manager.Korvel5"}});
    EXPECT_EQ(ErrorCode(refused), -32004);
    // The world counts the objects it has made, so one created and then thrown away by the server
    // would have to be gone again to pass here.
    EXPECT_EQ(world_.alive, 2) << "the factory was not even asked";
    EXPECT_EQ(server_->ObjectCount(), 2u);

    auto other = Client();
    EXPECT_GT(other->Create(), 0) << "the bound is the connection's";
    // Releasing brings the count from 2 to 1, so the next create fits the bound again.
    EXPECT_EQ(client->Call("release", {{"object", first}}).value("result"), QJsonObject());
    EXPECT_GT(client->Create(), 0) << "a released object makes room";
}

TEST_F(RpcServerTest, OneConnectionTooManyFromAnAddressIsTurnedAway) {
    RpcLimits limits;
    limits.maxConnectionsPerAddress = 2;
    Start(std::move(limits));
    auto first = Client();
    auto second = Client();
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 2; }));

    WsTestClient third;
    // The result is not checked, as the refusal is a message sent over the opened WebSocket. Its
    // id is null because it answers no request.
    third.Open(Url(), kToken);
    const QJsonObject said = third.Next().value_or(QJsonObject());
    EXPECT_EQ(ErrorCode(said), -32003);
    EXPECT_TRUE(said.value("id").isNull());
    ASSERT_TRUE(third.WaitClosed());
    EXPECT_EQ(third.CloseCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(server_->ConnectionCount(), 2u);
    EXPECT_GT(first->Create(), 0) << "those already in are untouched";

    first->Close();
    // The server has to notice the close first; a fourth client opened before that would be the
    // third one counted and be turned away.
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 1; }));
    auto fourth = Client();
    EXPECT_GT(fourth->Create(), 0) << "a closed connection makes room";
}

// A client that sends and does not read: the manager stops serving it while its answers
// pile up, and holds no more than the bound and one answer; all of them reach it once it
// reads.
TEST_F(RpcServerTest, ASlowReaderHoldsOnlyTheUnsentBound) {
    // Only the unsent bound may take effect here: the rate is off, and the queue holds 4096 where
    // 400 requests are sent, so none of them is refused.
    RpcLimits limits;
    limits.maxUnsentBytes = 16 * 1024;
    limits.maxQueuedRequests = 4096;
    limits.requestRate = 0;
    Start(limits);
    const std::string describe =
        R"({"jsonrpc":"2.0","id":1,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}})";
    qint64 answerBytes = 0;
    {
        auto probe = Client();
        probe->Send(QByteArray::fromStdString(describe));
        ASSERT_TRUE(PumpUntil([&] { return probe->HasMessage(); }));
        // One answer may pass the bound, as it is started while there is still room, so its size
        // is measured to work out the highest figure allowed.
        answerBytes = QJsonDocument(probe->Next().value()).toJson(QJsonDocument::Compact).size();
    }
    // The probe has to be gone, because the unsent and waiting figures are the whole server's and
    // must describe the deaf client alone.
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 0; }));

    test::RawWsClient deaf(server_->Port(), kToken.toStdString());
    ASSERT_TRUE(deaf.Connected());
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 1; }));
    // Far more than the kernel's buffers on both sides take in.
    constexpr int kRequests = 400;
    for (int i = 0; i < kRequests; ++i) {
        deaf.QueueText(describe);
    }
    qint64 peak = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Flush returns true while something is still to be sent. The wait ends when the
            // client has sent everything and requests still wait at the server, which means that
            // serving has stopped and not merely fallen behind.
            const bool sending = deaf.Flush();
            peak = std::max(peak, server_->UnsentBytes());
            return !sending && server_->WaitingCount() > 0;
        },
        std::chrono::seconds(30)))
        << "the manager stopped serving the client; " << server_->UnsentBytes() << " unsent, "
        << server_->WaitingCount() << " waiting, peak " << peak << ", answer " << answerBytes;
    // The longest header a server's frame can have: 2 bytes and 8 of extended length, with no
    // mask. The limit is thus 16384 bytes, one answer and 10.
    const qint64 frameHeader = 10;
    EXPECT_GT(server_->UnsentBytes(), 0);
    EXPECT_LE(peak, static_cast<qint64>(16 * 1024) + answerBytes + frameHeader);

    // Reading again, it gets every answer; none was dropped.
    int answers = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // ReadFrames returns how many frames it has just read, so they are added up. Reading
            // empties the buffers, which lets the server go on with the waiting requests until 400
            // answers are in.
            answers += deaf.ReadFrames();
            return answers == kRequests;
        },
        std::chrono::seconds(30)))
        << answers;
    EXPECT_EQ(server_->ConnectionCount(), 1u);
}

TEST_F(RpcServerTest, ClosingAConnectionReleasesItsObjects) {
    auto client = Client();
    client->Create();
    client->Create();
    auto other = Client();
    const qint64 kept = other->Create();
    ASSERT_EQ(world_.alive, 3);
    client->Close();
    EXPECT_TRUE(WaitObjects(1));
    // Three objects less the two of the closed connection; the one kept has to answer afterwards.
    EXPECT_EQ(world_.alive, 1);
    EXPECT_EQ(other->Invoke(kept, "GetPortNumber", {}).value("value"), 7);

    other->Abort();  // no closing handshake, as when a client crashes
    EXPECT_TRUE(WaitObjects(0));
}

TEST_F(RpcServerTest, AnObjectInACallIsReleasedWhenTheCallEnds) {
    auto client = Client();
    const qint64 busy = client->Create();
    client->Create();
    world_.gate.Reset();
    client->Request("invoke", {{"object", busy}, {"member", "ZReport"}});
    // The call must really have started. A request still waiting when the client closes is another
    // case, and the object would then not be busy.
    ASSERT_TRUE(PumpUntil([&] { return world_.started == 1; }));
    client->Close();
    EXPECT_TRUE(WaitObjects(1)) << "the idle object goes at once";
    // Two objects were made; the idle one went with the connection, while the one in ZReport stays
    // until its call returns.
    EXPECT_EQ(world_.alive, 1) << "the busy one waits for its call";

    world_.gate.Set();
    EXPECT_TRUE(WaitObjects(0));
    EXPECT_EQ(world_.Calls().size(), 1u) << "the call finished as the client started it";
}

TEST_F(RpcServerTest, ShutdownReleasesEverythingAndRefusesNewcomers) {
    auto client = Client();
    const qint64 busy = client->Create();
    client->Create();
    world_.gate.Reset();
    client->Request("invoke", {{"object", busy}, {"member", "ZReport"}});
    ASSERT_TRUE(PumpUntil([&] { return world_.started == 1; }));
    // Taken while the server is listening, as it is needed after the shutdown to try one more
    // connection.
    const QUrl url = Url();

    server_->Shutdown();
    // Checked without pumping the loop: the objects have to be gone when Shutdown returns,
    // although the gate still holds a call.
    EXPECT_EQ(world_.alive, 0) << "even the busy object";
    ASSERT_TRUE(client->WaitClosed());
    EXPECT_EQ(client->CloseCode(), QWebSocketProtocol::CloseCodeGoingAway);

    world_.gate.Set();  // the call ends after its object and its answer are gone
    // The held call ends on its own and writes its record to the world, which the fixture keeps
    // alive. It must do so without touching the released object or the closed connection.
    ASSERT_TRUE(PumpUntil([&] { return world_.Calls().size() == 1; }));
    WsTestClient late;
    EXPECT_FALSE(late.Open(url, kToken));
}

// --- batches

// The batch examples JSON-RPC 2.0 itself gives, with this server's methods: what
// comes back is one array of the entries' answers in their order, without notifications'.
TEST_F(RpcServerTest, BatchesAreAnsweredAsJsonRpcSaysEntryByEntry) {
    auto client = Client();
    const qint64 object = client->Create();
    struct Case {
        const char* what;
        QByteArray batch;
        QList<int> codes;  // per answer: 0 a result, else the error's code
        QList<QJsonValue> ids;
    };
    // Builds a call that succeeds, with the id chosen by the row, so the answers can be told
    // apart.
    auto withId = [&](int id) {
        return QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"invoke",)"
                              R"("params":{"object":%2,"member":"GetPortNumber"}})")
            .arg(id)
            .arg(object)
            .toUtf8();
    };
    // The last row has five entries and four answers. The notification leaves no gap, though its
    // params are incomplete; the entry without a version is refused with a null id; and the string
    // id comes back as a string.
    const Case cases[] = {
        {"one invalid entry", "[1]", {-32600}, {QJsonValue::Null}},
        {"three invalid entries",
         "[1,2,3]",
         {-32600, -32600, -32600},
         {QJsonValue::Null, QJsonValue::Null, QJsonValue::Null}},
        {"requests, a notification and bad entries",
         "[" + withId(1) +
             R"(,{"jsonrpc":"2.0","method":"invoke","params":{"object":1}},{"foo":"boo"},)"
             R"({"jsonrpc":"2.0","method":"get_data","id":"9"},)" +
             withId(5) + "]",
         {0, -32600, -32601, 0},
         {1, QJsonValue::Null, "9", 5}},
    };
    for (const Case& c : cases) {
        client->Send(c.batch);
        const std::optional<QJsonDocument> answer = client->NextDocument();
        ASSERT_TRUE(answer.has_value() && answer->isArray()) << c.what;
        const QJsonArray answers = answer->array();
        // Stops here on a wrong count, since the expected lists are indexed by the answers'
        // positions.
        ASSERT_EQ(answers.size(), c.codes.size()) << c.what;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(ErrorCode(answers[i].toObject()), c.codes[i]) << c.what << " #" << i;
            EXPECT_EQ(answers[i].toObject().value("id"), c.ids[i]) << c.what << " #" << i;
        }
    }

    // An empty batch: one error, not an array; invalid JSON: one parse error.
    for (const auto& [text, code] :
         {std::pair<QByteArray, int>{"[]", -32600},
          {R"([{"jsonrpc":"2.0","method":"invoke","id":"1"},{"jsonrpc":"2.0","method")", -32700}}) {
        client->Send(text);
        const std::optional<QJsonDocument> answer = client->NextDocument();
        // An object and not an array: with no entry to answer, the error is about the message as a
        // whole.
        ASSERT_TRUE(answer.has_value() && answer->isObject()) << text.toStdString();
        EXPECT_EQ(ErrorCode(answer->object()), code) << text.toStdString();
    }

    // Notifications only: nothing comes back, and the next request's answer is the next
    // message.
    client->Send(R"([{"jsonrpc":"2.0","method":"describe","params":{"progid":"x"}},)"
                 R"({"jsonrpc":"2.0","method":"invoke","params":{"object":1}}])");
    // If a notification had been answered, that message would arrive first and be taken for this
    // call's answer, which would then lack the value 7.
    const QJsonObject next = client->Invoke(object, "GetPortNumber", {});
    EXPECT_EQ(next.value("value"), 7);
}

// A batch runs as its calls would one by one: each after the one before it has ended, and
// one that fails does not stop those after it.
TEST_F(RpcServerTest, ABatchsRequestsRunInOrderAndAFailureDoesNotStopTheRest) {
    auto client = Client();
    const qint64 object = client->Create();
    const QString entry = QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"invoke",)"
                                         R"("params":{"object":%2,"member":"%3"}})");
    // The second name does not exist and so fails at once, between calls that work.
    const QString members[] = {"ZReport", "NoSuchMember", "GetPortNumber", "XReport"};
    QStringList entries;
    for (int i = 0; i < 4; ++i) {
        entries.append(entry.arg(i + 1).arg(object).arg(members[i]));
    }
    world_.gate.Reset();  // the first call waits on the device
    client->Send(("[" + entries.join(',') + "]").toUtf8());
    // Makes sure that the first entry is under way before the check that nothing after it has
    // begun.
    ASSERT_TRUE(PumpUntil([&] { return world_.started == 1; }));
    // A round trip on another connection: had the batch gone on, its calls would have
    // started by the time this one is answered.
    auto other = Client();
    EXPECT_EQ(other->Invoke(other->Create(), "GetPortNumber", {}).value("value"), 7);
    // One is the batch's ZReport and the other the call on the second connection.
    EXPECT_EQ(world_.started, 2) << "nothing after the first entry ran while it was under way";
    EXPECT_FALSE(client->HasMessage());
    world_.gate.Set();
    const std::optional<QJsonDocument> answer = client->NextDocument();
    ASSERT_TRUE(answer.has_value() && answer->isArray());
    const QJsonArray answers = answer->array();
    ASSERT_EQ(answers.size(), 4);
    EXPECT_EQ(ErrorCode(answers[1].toObject()), -32601);
    EXPECT_EQ(answers[3].toObject().value("id"), 4) << "the entry after the failure ran";
    std::vector<std::string> order;
    for (const test::FakeWorld::Recorded& call : world_.Calls()) {
        order.push_back(call.member);
    }
    // Calls are recorded as they end, so the other connection's GetPortNumber comes first although
    // ZReport started before it. NoSuchMember is missing because it reached no object.
    EXPECT_EQ(order,
              (std::vector<std::string>{"GetPortNumber", "ZReport", "GetPortNumber", "XReport"}));
}

// Each entry counts against the rate and the queue; a batch over its bounds is refused
// whole, with one error, and nothing of it runs.
TEST_F(RpcServerTest, ABatchCountsEachEntryAndIsRefusedWhole) {
    RpcLimits limits = FakeClockLimits();
    limits.requestRate = 1;
    limits.requestBurst = 4;
    Start(std::move(limits));
    auto client = Client();
    const QByteArray four =
        R"([{"jsonrpc":"2.0","id":1,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}},)"
        R"({"jsonrpc":"2.0","id":2,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}},)"
        R"({"jsonrpc":"2.0","id":3,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}},)"
        R"({"jsonrpc":"2.0","id":4,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}}])";
    client->Send(four);
    std::optional<QJsonDocument> answer = client->NextDocument();
    ASSERT_TRUE(answer.has_value() && answer->isArray());
    EXPECT_EQ(answer->array().size(), 4) << "the burst holds four";
    // Three seconds at one a second give three of the four requests needed. The batch is not
    // served in part: a single error object comes back instead of an array.
    now_ += std::chrono::seconds(3);  // three tokens back: one short of the batch
    client->Send(four);
    answer = client->NextDocument();
    ASSERT_TRUE(answer.has_value() && answer->isObject());
    EXPECT_EQ(ErrorCode(answer->object()), -32003);

    QStringList many;
    // The comparison with <= makes one entry more than allowed. They are all notifications, yet
    // the refusal is answered, as it concerns the batch. Its code is -32600 and not the rate's
    // -32003, although the bucket could not cover so many entries either.
    for (int i = 0; i <= RpcConnection::kMaxBatchEntries; ++i) {
        many.append(R"({"jsonrpc":"2.0","method":"describe"})");
    }
    client->Send(("[" + many.join(',') + "]").toUtf8());
    answer = client->NextDocument();
    ASSERT_TRUE(answer.has_value() && answer->isObject());
    EXPECT_EQ(ErrorCode(answer->object()), -32600);
    EXPECT_TRUE(
        answer->object().value("error").toObject().value("message").toString().contains("256"));
}

// --- strangers and hostile clients

using test::RawWsClient;

// The code of a close frame's payload.
int CloseCodeOf(const RawWsClient::Frame& frame) {
    // A close frame may come without a code. 0 stands for that case, as it is not a code a close
    // frame can carry.
    if (frame.payload.size() < 2) {
        return 0;
    }
    // The code comes in two bytes, high byte first: 0x03 and 0xEA give 3 * 256 + 234 = 1002. The
    // casts keep 0xEA from turning negative where char is signed.
    return (static_cast<unsigned char>(frame.payload[0]) << 8) |
           static_cast<unsigned char>(frame.payload[1]);
}

TEST_F(RpcServerTest, AStrangerThatNeverUpgradesIsCutAtItsDeadline) {
    RpcLimits limits;
    limits.strangerDeadline = std::chrono::milliseconds(100);
    Start(std::move(limits));
    // Connects over TCP but sends no WebSocket handshake, which makes it a stranger in the
    // server's count.
    RawWsClient silent(server_->Port(), RawWsClient::Options{.token = {}, .upgrade = false});
    ASSERT_TRUE(silent.Connected());
    ASSERT_TRUE(PumpUntil([&] { return server_->StrangerCount() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return silent.PeerClosed(); }));
    EXPECT_TRUE(PumpUntil([&] { return server_->StrangerCount() == 0; }));
}

// Strangers that hold sockets open cost the oldest among them its place, and a till that
// shows the token is let in whatever they do; they do not count against its address.
TEST_F(RpcServerTest, StrangersBeyondTheirCapCostTheOldestItsPlaceNeverATill) {
    RpcLimits limits;
    // Twelve strangers against four places: the first eight have to be cut, and those who came
    // last keep their sockets.
    limits.maxStrangers = 4;
    limits.maxConnectionsPerAddress = 2;
    Start(std::move(limits));
    std::vector<std::unique_ptr<RawWsClient>> strangers;
    for (int i = 0; i < 12; ++i) {
        strangers.push_back(std::make_unique<RawWsClient>(
            server_->Port(), RawWsClient::Options{.token = {}, .upgrade = false}));
        ASSERT_TRUE(PumpUntil([&] { return server_->StrangerCount() > 0; }));
    }
    // The strangers are kept in the order they connected, so the first eight in the list are the
    // oldest. Checking them by position shows that it is age that decides.
    ASSERT_TRUE(PumpUntil([&] {
        return std::all_of(strangers.begin(), strangers.begin() + 8,
                           [](auto& s) { return s->PeerClosed(); });
    })) << "the eight oldest were cut";
    EXPECT_LE(server_->StrangerCount(), 4u);
    EXPECT_FALSE(strangers.back()->PeerClosed()) << "the newest still has its time";

    // Two tills fill the address's bound of two while strangers from the same address hold sockets
    // open, so a stranger counted against it would keep one of them out.
    auto till = Client();
    auto second = Client();
    EXPECT_GT(till->Create(), 0);
    EXPECT_GT(second->Create(), 0);
}

// The sanitizers' runtime opens descriptors of its own while it checks a call (a pipe to
// probe memory); with the table deliberately full, it reports objects it could not read
// as broken. These tests run in the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// With every descriptor taken, the connection waiting to be accepted is taken with the one
// kept in reserve and dropped, rather than left to wake the loop for ever; once descriptors
// are free again, tills are served as before.
TEST_F(RpcServerTest, OutOfDescriptorsTheWaitingConnectionIsDroppedAndServingGoesOn) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    // The kernel completes a TCP connection before the server accepts it. The loop has not been
    // pumped since, so this one is still waiting when the descriptors run out.
    RawWsClient waiting(server_->Port(), RawWsClient::Options{.token = {}, .upgrade = false});
    std::vector<int> taken;
    {
        // Everything free is taken after the newcomer's own socket exists, so that only
        // the manager's accept finds none.
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            taken.push_back(fd);
        }
    }
    // The outcome is kept and checked only after the descriptors are given back: an ASSERT that
    // failed here would leave the test at once, with the table still full for the tests after it.
    const bool dropped = PumpUntil([&] { return waiting.PeerClosed(); });
    for (const int fd : taken) {
        ::close(fd);
    }
    ASSERT_TRUE(dropped) << "the newcomer was neither served nor dropped";
    EXPECT_EQ(server_->StrangerCount(), 0u);
    auto till = Client();
    EXPECT_GT(till->Create(), 0) << "accepting goes on";
}

// With strangers about, it is the oldest stranger that makes room, not the newcomer.
TEST_F(RpcServerTest, OutOfDescriptorsTheOldestStrangerMakesRoomForTheNewcomer) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    RawWsClient stranger(server_->Port(), RawWsClient::Options{.token = {}, .upgrade = false});
    // Pumped until the first one is accepted and counted. The newcomer connects after that and
    // stays unaccepted, so which of the two is older is settled.
    ASSERT_TRUE(PumpUntil([&] { return server_->StrangerCount() == 1; }));
    RawWsClient newcomer(server_->Port(), RawWsClient::Options{.token = {}, .upgrade = false});
    std::vector<int> taken;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
        taken.push_back(fd);
    }
    const bool shed = PumpUntil([&] { return stranger.PeerClosed(); });
    // The count returns to 1 with the first stranger cut, so the one counted is the newcomer. As
    // above, the checks wait until the descriptors are closed.
    const bool accepted = PumpUntil([&] { return server_->StrangerCount() == 1; });
    for (const int fd : taken) {
        ::close(fd);
    }
    ASSERT_TRUE(shed);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(newcomer.PeerClosed()) << "the newcomer was taken, not dropped";
}

TEST_F(RpcServerTest, AFrameAClientDidNotMaskIsAProtocolError) {
    RawWsClient sloppy(server_->Port(), kToken.toStdString());
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 1; }));
    // Opcode 1 is a text frame and the last argument leaves out the mask, which the WebSocket
    // protocol demands of clients.
    sloppy.QueueFrame(0x1, R"({"jsonrpc":"2.0","id":1,"method":"describe"})", false);
    sloppy.Flush();
    ASSERT_TRUE(PumpUntil([&] {
        sloppy.ReadFrames();
        // Opcode 8 is the close frame. It is waited for as the last frame, so that its code can be
        // read.
        return !sloppy.Frames().empty() && sloppy.Frames().back().opcode == 0x8;
    }));
    EXPECT_EQ(sloppy.Frames().back().opcode, 0x8);
    EXPECT_EQ(CloseCodeOf(sloppy.Frames().back()), 1002);
}

// A client that pings without reading: its pongs, unmasked as a server's frames are, never
// pile up in the manager; one waits at most.
TEST_F(RpcServerTest, PingsAreAnsweredUnmaskedAndAFloodOfThemHoldsOnePong) {
    RpcLimits limits;
    // Pings count against the request rate, so it is switched off; otherwise the flood would be
    // refused and no pongs would build up.
    limits.requestRate = 0;
    Start(std::move(limits));
    RawWsClient pinger(server_->Port(), kToken.toStdString());
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 1; }));
    // Opcode 9 is a ping and 0xA its pong, which has to bring back the same payload.
    pinger.QueueFrame(0x9, "hello");
    pinger.Flush();
    ASSERT_TRUE(PumpUntil([&] { return pinger.ReadFrames() > 0; }));
    EXPECT_EQ(pinger.Frames().front().opcode, 0xA);
    EXPECT_FALSE(pinger.Frames().front().masked);
    EXPECT_EQ(pinger.Frames().front().payload, "hello");

    // Pongs far beyond the kernel's buffers, were every one kept.
    const std::string data(120, 'p');
    // A pong of 120 bytes with its 2-byte header takes 122 bytes, so 60000 of them would come to
    // about 7.3 million bytes.
    constexpr int kPings = 60000;
    for (int i = 0; i < kPings; ++i) {
        pinger.QueueFrame(0x9, data);
    }
    qint64 peak = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            peak = std::max(peak, server_->UnsentBytes());
            // The client reads nothing in this phase. The wait lasts until its pings are sent,
            // with the server's unsent bytes sampled on each round.
            return !pinger.Flush();
        },
        std::chrono::seconds(30)));
    // A request after the pings: its answer comes once every ping before it was handled.
    pinger.QueueText(R"({"jsonrpc":"2.0","id":9,"method":"describe","params":{"progid":"x"}})");
    ASSERT_TRUE(PumpUntil(
        [&] {
            peak = std::max(peak, server_->UnsentBytes());
            pinger.Flush();
            pinger.ReadFrames();
            // Opcode 1 is the request's answer among the pongs. Frames are handled in order, so no
            // ping is left to raise the peak once it has come.
            return std::any_of(pinger.Frames().begin(), pinger.Frames().end(),
                               [](const RawWsClient::Frame& f) { return f.opcode == 0x1; });
        },
        std::chrono::seconds(30)));
    // Each pong takes 122 bytes and is allowed 130, which gives 260 for the two.
    EXPECT_LE(peak, 2 * 130) << "one pong sent and one waiting at most";
}

TEST_F(RpcServerTest, APingOverTheRateGetsNoPong) {
    RpcLimits limits = FakeClockLimits();
    limits.requestRate = 1;
    // The first ping takes the only request in the bucket, and the clock does not move, so the
    // second ping and the describe are both over the rate.
    limits.requestBurst = 1;
    Start(std::move(limits));
    RawWsClient pinger(server_->Port(), kToken.toStdString());
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 1; }));
    pinger.QueueFrame(0x9, "first");
    pinger.Flush();
    ASSERT_TRUE(PumpUntil([&] { return pinger.ReadFrames() > 0; }));
    pinger.QueueFrame(0x9, "second");
    pinger.QueueText(R"({"jsonrpc":"2.0","id":7,"method":"describe"})");
    pinger.Flush();
    ASSERT_TRUE(PumpUntil([&] {
        pinger.ReadFrames();
        return pinger.Frames().size() >= 2;
    }));
    // Frame 0 is the first ping's pong. A pong for the second ping would have come next, as it was
    // sent ahead of the request.
    EXPECT_EQ(pinger.Frames()[1].opcode, 0x1) << "the request's refusal, no pong before it";
    EXPECT_NE(pinger.Frames()[1].payload.find("-32003"), std::string::npos);
}

// The connections of one program count together, whichever loopback address each comes
// from; another program's connection is let in.
TEST_F(RpcServerTest, OneProgramsConnectionsCountTogetherOverEveryLoopbackAddress) {
    RpcLimits limits;
    limits.maxConnectionsPerAddress = 2;
    Start(std::move(limits));
    const std::string token = kToken.toStdString();
    RawWsClient first(server_->Port(), RawWsClient::Options{.token = token});
    RawWsClient second(server_->Port(), RawWsClient::Options{.token = token, .source = 0x7F000002});
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 2; }));
    RawWsClient third(server_->Port(), RawWsClient::Options{.token = token, .source = 0x7F000003});
    ASSERT_TRUE(PumpUntil([&] { return third.ReadFrames() > 0; }));
    EXPECT_NE(third.Frames().front().payload.find("-32003"), std::string::npos);

    // Another process: the upgrade and a request prepared here, sent by a child that uses
    // nothing but system calls, which tells through a pipe what it was answered.
    const std::string request =
        RawWsClient::UpgradeRequest(token) +
        RawWsClient::FrameOf(
            0x1,
            R"({"jsonrpc":"2.0","id":1,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}})");
    int pipeFds[2];
    // Reading must not block, as the parent reads inside the event loop that also has to serve the
    // child.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server_->Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The child connects from its own process, so it counts as another program although it uses
    // the same address as the first client.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
            ::write(fd, request.data(), request.size()) < 0) {
            ::_exit(1);
        }
        char buffer[4096];
        ssize_t n = 0;
        // Until the answer or the close; the parent's bound ends the wait otherwise.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            if (::write(pipeFds[1], buffer, static_cast<std::size_t>(n)) < 0) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string heard;
    const bool answered = PumpUntil([&] {
        char buffer[4096];
        ssize_t n = 0;
        // Reads until the pipe is empty for now, where read returns -1, or closed, where it
        // returns 0; both end the inner loop and let the server run on.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            heard.append(buffer, static_cast<std::size_t>(n));
        }
        // Searched for in all that was heard so far, since the answer is longer than one buffer
        // and comes in pieces after the handshake's reply. An error ends the wait as well, so a
        // refusal shows up at once.
        return heard.find("\"result\"") != std::string::npos ||
               heard.find("\"error\"") != std::string::npos;
    });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipeFds[0]);
    // Checked after the child is killed and reaped and the pipe closed, so a failure leaves no
    // process behind. The child would not end by itself while its connection stays open.
    ASSERT_TRUE(answered);
    EXPECT_NE(heard.find("\"result\""), std::string::npos) << heard.substr(0, 300);
}

// Slow readers together: no connection that has answers unread starts another while all
// hold more than the total bound.
TEST_F(RpcServerTest, SlowReadersTogetherHoldOnlyTheTotalUnsentBound) {
    RpcLimits limits;
    // One connection alone may hold 1 MiB, far above the total of 32 KiB, so it has to be the
    // total that stops the serving.
    limits.maxUnsentBytes = 1024 * 1024;
    limits.maxUnsentTotalBytes = 32 * 1024;
    limits.maxQueuedRequests = 4096;
    limits.requestRate = 0;
    Start(limits);
    const std::string describe =
        R"({"jsonrpc":"2.0","id":1,"method":"describe","params":{"progid":"KV5Manager.Korvel5"}})";
    std::vector<std::unique_ptr<RawWsClient>> deaf;
    for (int i = 0; i < 3; ++i) {
        deaf.push_back(std::make_unique<RawWsClient>(server_->Port(), kToken.toStdString()));
        for (int r = 0; r < 300; ++r) {
            deaf.back()->QueueText(describe);
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return server_->ConnectionCount() == 3; }));
    qint64 peak = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool sending = false;
            for (auto& d : deaf) {
                // Flush stands first so that it runs for each client; the other way round, the
                // first one still sending would keep the rest from being flushed.
                sending = d->Flush() || sending;
            }
            peak = std::max(peak, server_->UnsentBytes());
            return !sending && server_->WaitingCount() > 0 && server_->UnsentBytes() > 0;
        },
        std::chrono::seconds(30)));
    // Each may have had one answer under way when the total was passed.
    const qint64 answer = 64 * 1024;
    EXPECT_LE(peak, 32 * 1024 + 3 * answer) << "not three times the per-connection bound";
}

TEST_F(RpcServerTest, OnTheLoopbackAddressIpv6IsServedAtTheSamePort) {
    const QList<QUrl> urls = server_->Urls();
    // A machine without an IPv6 loopback address gives only the IPv4 one, and the test is skipped
    // with the server's own warning as the reason.
    if (urls.size() < 2) {
        GTEST_SKIP() << "no IPv6 loopback here: " << server_->Warnings().join(' ').toStdString();
    }
    EXPECT_EQ(urls[0].host(), "127.0.0.1");
    EXPECT_EQ(urls[1].host(), "::1");
    EXPECT_EQ(urls[1].port(), urls[0].port());
    WsTestClient client;
    ASSERT_TRUE(client.Open(urls[1], kToken));
    EXPECT_GT(client.Create(), 0);
}

TEST(RpcServerTlsTest, WithACertificateAndKeyTheTransportSpeaksTls) {
    // This test does not use the fixture, so it has to bring up the application object itself.
    test::TestApp();
    test::TempFolder folder;
    ASSERT_TRUE(test::MakeTestCertificate(folder));
    AutomationSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.certificateFile = QString::fromStdString(folder.PathOf("cert.pem"));
    settings.keyFile = QString::fromStdString(folder.PathOf("key.pem"));
    QString error;
    // Goes through the settings as a real start does: the endpoint is built from the two file
    // names, and the error text says why if that fails.
    const std::optional<ListenEndpoint> endpoint = ListenEndpoint::From(settings, error);
    ASSERT_TRUE(endpoint.has_value()) << error.toStdString();
    // Declared before the server, which makes its objects here and has to be gone first.
    test::FakeWorld world;
    RpcServer server([&](std::string_view progid) { return world.Create(progid); },
                     ConnectionPolicy(kToken.toStdString(), {}));
    ASSERT_TRUE(server.Listen(*endpoint, error)) << error.toStdString();
    EXPECT_EQ(server.Url().scheme(), "wss");

    WsTestClient client;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The certificate was made for this test and no system store knows it, so the client must be
    // told to accept it. This has to happen before Open, as the TLS handshake is part of opening.
    tls.addCaCertificates(QSslCertificate::fromPath(settings.certificateFile));
    client.Socket().setSslConfiguration(tls);
    ASSERT_TRUE(client.Open(server.Url(), kToken));
    EXPECT_EQ(client.Invoke(client.Create(), "GetPortNumber", {}).value("value"), 7);

    // Same host and port, only without TLS, so a failure to open can only come from the missing
    // encryption.
    QUrl plain = server.Url();
    plain.setScheme("ws");
    WsTestClient plainClient;
    EXPECT_FALSE(plainClient.Open(plain, kToken)) << "no connection without TLS";
}

}  // namespace
}  // namespace kv5
