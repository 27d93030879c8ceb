/*
 * Feeds JSON-RPC messages straight into the dispatcher, with no socket, and checks what
 * notifications may do and how error texts are cut. A test builds a message, passes it through
 * Exchange, and then looks at the answer and at what the fake world recorded. A call may end
 * later, in which case its result waits in the completion queue until the test takes it out and
 * hands it to the dispatcher. Nothing else drains that queue here, so the waiting loop is part of
 * the path an answer takes.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include "completion_queue.h"
#include "fake_objects.h"
#include "object_registry.h"
#include "rpc_dispatcher.h"
#include "wait_until.h"

namespace kv5 {
namespace {

constexpr ConnectionId kConnection = 1;
constexpr std::uint32_t kMaxObjects = 3;

// The dispatcher alone over the fake objects, its completion queue drained by the test.
class RpcDispatcherTest : public ::testing::Test {
protected:
    // gtest runs this before the fixture's members are destroyed, so the dispatcher is told to
    // forget its calls while the queue, the registry and the world still exist.
    void TearDown() override { dispatcher_.ForgetPending(); }

    // The answer to one message, once the dispatcher gave it (an invoke's may come from a
    // strand); empty for a notification. Fails the test when the message is never answered.
    QByteArray Exchange(const QByteArray& message) {
        // Answer and counter are shared with the callback by value: if the wait below gives up, a
        // late answer still writes to live memory and not to this function's dead locals.
        auto answered = std::make_shared<std::optional<QByteArray>>();
        auto count = std::make_shared<int>(0);
        dispatcher_.Handle(kConnection, message, [answered, count](const QByteArray& answer) {
            *answered = answer;
            ++*count;
        });
        // Completions are handed back on the test's own thread, inside the polled condition.
        // Without this step an invoke that ran on a strand would stay unanswered until the wait
        // runs out.
        EXPECT_TRUE(test::WaitUntil([&] {
            for (Completion& done : completions_->Take()) {
                dispatcher_.Complete(std::move(done));
            }
            // The test is for a value, not for bytes: a notification is answered with an empty
            // array, which fills the optional too and so ends the wait.
            return answered->has_value();
        })) << "every message is answered, a notification with nothing";
        EXPECT_LE(*count, 1) << "and only once";
        return answered->value_or(QByteArray());
    }
    QJsonObject Call(const QByteArray& message) {
        // Text that is not a JSON object becomes an empty object, so the lookups made on it yield
        // undefined values and the checks fail without a crash.
        return QJsonDocument::fromJson(Exchange(message)).object();
    }
    // Sends create as a request and returns the new object's number, or -1 when the answer holds
    // an error instead of a result; callers can therefore test for a number above zero.
    qint64 Create() {
        const QJsonObject answer = Call(
            R"({"jsonrpc":"2.0","id":1,"method":"create","params":{"progid":"KV5Manager.Korvel5"}})");
        return answer.value("result").toObject().value("object").toInteger(-1);
    }

    test::FakeWorld world_;  // before the registry: outlives every object
    ObjectRegistry objects_;
    std::shared_ptr<CompletionQueue> completions_ = std::make_shared<CompletionQueue>();
    // Declared last, so destroyed first: its factory reaches world_ through this, and it is built
    // with the registry and the queue above.
    RpcDispatcher dispatcher_{[this](std::string_view progid) { return world_.Create(progid); },
                              objects_, completions_, kMaxObjects};
};

// Leaving out the id is what makes a JSON-RPC message a notification. The params text is pasted in
// as it stands and must be valid JSON. Both places are filled in one pass, so a percent sign
// inside params is not taken for a place marker.
QByteArray Notification(const QString& method, const QString& params) {
    return QStringLiteral(R"({"jsonrpc":"2.0","method":"%1","params":%2})")
        .arg(method, params)
        .toUtf8();
}

// --- notifications

TEST_F(RpcDispatcherTest, ANotificationMakesNothingAndStartsNoCall) {
    // Made by a proper request, so the invoke rows below name a live object and can only be
    // stopped by the missing id.
    const qint64 object = Create();
    const QString obj = QString::number(object);
    struct Case {
        const char* name;
        QByteArray message;
    };
    // Good and bad messages are mixed on purpose of the rule: neither a result nor an error may
    // come back, whatever the message holds.
    const Case cases[] = {
        {"create", Notification("create", R"({"progid":"KV5Manager.Korvel5"})")},
        {"create, the older program id",
         Notification("create", R"({"progid":"KV5Manager.Korvel5.1"})")},
        {"create, unknown program id", Notification("create", R"({"progid":"Excel.Sheet"})")},
        {"invoke on a strand",
         Notification("invoke", R"({"object":)" + obj + R"(,"member":"Feed","args":[4]})")},
        {"invoke answered at once",
         Notification("invoke", R"({"object":)" + obj + R"(,"member":"GetPortNumber"})")},
        {"invoke, bad arguments",
         Notification("invoke", R"({"object":)" + obj + R"(,"member":"Feed","args":["x"]})")},
        {"invoke, unknown object", Notification("invoke", R"({"object":99,"member":"Feed"})")},
        {"describe", Notification("describe", R"({"progid":"KV5Manager.Korvel5"})")},
        {"unknown method", Notification("frobnicate", "{}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Exchange(c.message).isEmpty());
    }
    EXPECT_EQ(world_.alive, 1) << "only the object the request made";
    EXPECT_EQ(objects_.CountOf(kConnection), 1u);
    EXPECT_EQ(world_.started, 0) << "no member ran";
    EXPECT_TRUE(world_.Calls().empty());
}

TEST_F(RpcDispatcherTest, CreateNotificationsTakeNoPlaceOfTheObjectBound) {
    // Six notifications against a bound of three: had they made objects or merely reserved places,
    // the three requests that follow would be refused.
    for (std::uint32_t i = 0; i < 2 * kMaxObjects; ++i) {
        Exchange(Notification("create", R"({"progid":"KV5Manager.Korvel5"})"));
    }
    for (std::uint32_t i = 0; i < kMaxObjects; ++i) {
        EXPECT_GT(Create(), 0) << "create " << i + 1 << " of " << kMaxObjects;
    }
    EXPECT_EQ(world_.alive, static_cast<int>(kMaxObjects));
}

TEST_F(RpcDispatcherTest, AReleaseNotificationReleases) {
    const qint64 object = Create();
    // The same params serve three times: for the release that works, for its repetition, and for
    // the request that shows which error the repetition would have earned.
    const QString release = QStringLiteral(R"({"object":%1})").arg(object);
    EXPECT_TRUE(Exchange(Notification("release", release)).isEmpty());
    EXPECT_EQ(world_.alive, 0);
    EXPECT_EQ(objects_.CountOf(kConnection), 0u);

    EXPECT_TRUE(Exchange(Notification("release", release)).isEmpty())
        << "a second one is not answered either, though it names no object";
    const QJsonObject again =
        Call(QStringLiteral(R"({"jsonrpc":"2.0","id":2,"method":"release","params":%1})")
                 .arg(release)
                 .toUtf8());
    EXPECT_EQ(again.value("error").toObject().value("code").toInt(), -32001);
}

// The counterpart of the notification test: the same Feed with the argument 4, now with an id, has
// to reach the object once.
TEST_F(RpcDispatcherTest, AnInvokeRequestStillRunsAndIsAnswered) {
    const qint64 object = Create();
    const QJsonObject answer = Call(
        QStringLiteral(
            R"({"jsonrpc":"2.0","id":5,"method":"invoke","params":{"object":%1,"member":"Feed","args":[4]}})")
            .arg(object)
            .toUtf8());
    EXPECT_EQ(answer.value("id"), 5);
    EXPECT_EQ(answer.value("result").toObject().value("hrName"), "S_OK");
    EXPECT_EQ(world_.Calls().size(), 1u);
}

// --- what error texts quote

TEST_F(RpcDispatcherTest, ErrorTextsQuoteOnlyAShortPrefixOfWhatTheClientSent) {
    const qint64 object = Create();
    const QString obj = QString::number(object);
    // This is 1048576, the character count that the expected prefix text spells out, so the two
    // must be changed together.
    constexpr int kHuge = 1 << 20;
    const QString huge(kHuge, u'A');
    // What a shortened quotation looks like: 64 characters, an ellipsis, the closing quote and the
    // full length. The opening quote is left to the rows, since different words stand before it.
    const QString prefix = QString(64, u'A') + QStringLiteral("…\" (1048576 characters)");
    auto request = [](const QString& method, const QString& params) {
        return QStringLiteral(R"({"jsonrpc":"2.0","id":7,"method":"%1","params":%2})")
            .arg(method, params);
    };
    auto invoke = [&](const QString& rest) {
        return request("invoke", R"({"object":)" + obj + "," + rest + "}");
    };
    struct Case {
        const char* name;
        QString message;
        int code;
        QString names;  // what the error text still says
    };
    // Rows ending in prefix expect a shortened quotation. The others expect a fixed phrase, and
    // the size check below shows that the long text was not copied into the answer.
    const Case cases[] = {
        {"method", request(huge, "{}"), -32601, "no method \"" + prefix},
        {"create's program id", request("create", R"({"progid":")" + huge + R"("})"), -32602,
         "unknown progid \"" + prefix},
        {"describe's program id", request("describe", R"({"progid":")" + huge + R"("})"), -32602,
         "unknown progid \"" + prefix},
        {"member name", invoke(R"("member":")" + huge + R"(")"), -32601,
         "IKorvel5 has no member \"" + prefix},
        {"parameter name", invoke(R"("member":"Feed","args":{")" + huge + R"(":1})"), -32602,
         "\"" + prefix + " is not an in-parameter"},
        {"kind", invoke(R"("member":"Feed","args":[1],"kind":")" + huge + R"(")"), -32602,
         "kind must be"},
        {"a text for a number", invoke(R"("member":"Feed","args":[")" + huge + R"("])"), -32602,
         "argument 1 (LinesToFeed)"},
        {"object", request("invoke", R"({"object":")" + huge + R"(","member":"Feed"})"), -32602,
         "object must be"},
        {"an unfinished string", R"({"jsonrpc":"2.0","id":7,"method":")" + huge, -32700,
         "not JSON"},
        {"garbage", huge, -32700, "not JSON"},
        {"a bare string", '"' + huge + '"', -32600, "a request is a JSON object"},
        {"version", R"({"jsonrpc":")" + huge + R"(","id":7,"method":"describe"})", -32600,
         "jsonrpc must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = Exchange(c.message.toUtf8());
        // The bound is in bytes and covers the whole answer, envelope included, for messages of
        // more than a million bytes; at most 600 bytes are printed on failure.
        EXPECT_LT(answer.size(), 512) << answer.left(600).toStdString();
        const QJsonObject error =
            QJsonDocument::fromJson(answer).object().value("error").toObject();
        EXPECT_EQ(error.value("code").toInt(), c.code);
        EXPECT_TRUE(error.value("message").toString().contains(c.names))
            << error.value("message").toString().toStdString();
    }
    EXPECT_TRUE(world_.Calls().empty());
}

}  // namespace
}  // namespace kv5
