/*
 * Compares InvokeAnswer::Write byte for byte with the same answer built as a QJsonObject and
 * passed through JsonRpc::Result. Each id first goes through the real request parser, and then
 * both writers get the same id and result. For some ids and values Write returns an empty array
 * instead, and the last test holds examples of those.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include <cmath>
#include <limits>
#include <string>

#include "invoke_answer.h"
#include "json_rpc.h"
#include "member_table.h"

namespace kv5 {
namespace {

// What the answer is by definition: the result object written by QJsonDocument.
QByteArray AsDocument(const QJsonValue& id, const InvokeResult& r) {
    // The code is widened to 64 bits because a failure such as 0x8004E006 does not fit a signed
    // 32-bit number: it has to appear as 2147803142, not as a negative. QJsonObject keeps its keys
    // sorted, so the order of the inserts below does not affect the bytes.
    QJsonObject result{
        {"hr", static_cast<qint64>(r.hr)},
        {"hrName", QString::fromUtf8(hresult::Name(r.hr).data(),
                                     static_cast<qsizetype>(hresult::Name(r.hr).size()))}};
    if (r.reason) {
        result.insert("reason", QJsonObject{{"code", QString::fromStdString(r.reason->code)},
                                            {"message", QString::fromStdString(r.reason->message)},
                                            {"source", r.reason->source == ReasonSource::Device
                                                           ? "device"
                                                           : "manager"}});
    }
    // Without a value the key is left out altogether, whereas an empty string still gives a
    // "value" of "".
    if (r.value) {
        if (const auto* i = std::get_if<std::int32_t>(&*r.value)) {
            result.insert("value", static_cast<qint64>(*i));
        } else if (const auto* d = std::get_if<double>(&*r.value)) {
            result.insert("value", *d);
        } else if (const auto* s = std::get_if<std::string>(&*r.value)) {
            result.insert("value", QString::fromStdString(*s));
        }
    }
    return JsonRpc::Result(id, result);
}

// The id as the request's parser made it, so that whole numbers are kept as such.
QJsonValue IdFrom(const char* json) {
    // The id is pasted in as raw JSON, so a string id must bring its own quotes: 7 gives a number,
    // "чек" in quotes a string.
    const auto parsed =
        JsonRpc::Parse(QByteArray(R"({"jsonrpc":"2.0","method":"invoke","id":)") + json + "}");
    // std::get throws if the text did not parse as a request, so a mistyped id fails the test
    // here.
    return std::get<RpcRequest>(parsed).id;
}

InvokeResult With(std::uint32_t hr, std::optional<AutomationValue> value = std::nullopt) {
    return {hr, std::move(value)};
}

// A reason does not depend on a failing code: the NOCHECKOPEN case pairs one with kOk and the
// value -1.
InvokeResult Refused(std::uint32_t hr, FailureReason reason,
                     std::optional<AutomationValue> value = std::nullopt) {
    return {hr, std::move(value), std::move(reason)};
}

TEST(InvokeAnswerTest, WritesWhatTheJsonDocumentWrites) {
    struct Case {
        const char* id;
        InvokeResult result;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so its digits survive only if the
    // id stays a whole number throughout. The strings cover quotes, backslashes and control
    // characters, and the doubles cover whole, fractional, very small and very large values.
    const Case cases[] = {
        {"1", With(hresult::kOk, std::int32_t{-1})},
        {"9007199254740993", With(hresult::kOk)},
        {"-42", With(hresult::kFail, std::int32_t{0})},
        {"null", With(hresult::kInvalidArg)},
        {R"("a \"quoted\" \\ id/")",
         With(hresult::kOk, std::string("tab\there\nline\r\x01\x1f\x7f"))},
        {"7", With(hresult::kOk, 1500.0)},
        {"7", With(hresult::kOk, 0.1)},
        {"7", With(hresult::kOk, -2.5e-7)},
        {"7", With(hresult::kOk, 1e21)},
        {"7", With(hresult::kOk, 123456789012.0)},
        {"7", With(hresult::kOk, std::string())},
        {"7", With(0x8004E006u, std::int32_t{std::numeric_limits<std::int32_t>::min()})},
        {"7", With(0x12345678u)},
        {"8", Refused(hresult::kFail, {"HARDPAPER", "no \"paper\"", ReasonSource::Device})},
        {"8", Refused(hresult::kOk, {"NOCHECKOPEN", "", ReasonSource::Manager}, std::int32_t{-1})},
    };
    for (const Case& c : cases) {
        const QJsonValue id = IdFrom(c.id);
        const QByteArray expected = AsDocument(id, c.result);
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(InvokeAnswer::Write(id, c.result), expected);
    }
}

// A failed call's answer is whole whatever its message holds: the caller knows nothing of
// reasons.
TEST(InvokeAnswerTest, WritesAReasonBeyondAsciiAsTheDocumentDoes) {
    struct Case {
        const char* id;
        InvokeResult result;
    };
    // With a reason present, Write must also handle a Cyrillic id and value, as the third case
    // shows. The same id and the same value without a reason give an empty answer in the next
    // test.
    const Case cases[] = {
        {"1", Refused(hresult::kFail, {"HARDPAPER", "Нет бумаги.", ReasonSource::Device})},
        {"2", Refused(hresult::kOk, {"LOCKED", "ЕККР заблоковано: Каса", ReasonSource::Manager},
                      std::int32_t{0})},
        {R"("чек")",
         Refused(hresult::kFail, {"FAILED", "x", ReasonSource::Manager}, std::string("Молоко"))},
    };
    for (const Case& c : cases) {
        const QJsonValue id = IdFrom(c.id);
        const QByteArray expected = AsDocument(id, c.result);
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(InvokeAnswer::Write(id, c.result), expected);
    }
}

// What it does not write, the caller writes as a document.
TEST(InvokeAnswerTest, LeavesTextBeyondAsciiAndUnusualNumbersToTheDocument) {
    struct Case {
        const char* name;
        const char* id;
        InvokeResult result;
    };
    // JSON has no number for NaN or infinity, so how these appear is left to the document writer.
    const Case cases[] = {
        {"Cyrillic value", "1", With(hresult::kOk, std::string("Молоко"))},
        {"Cyrillic id", R"("чек")", With(hresult::kOk)},
        {"fractional id", "1.5", With(hresult::kOk)},
        {"not a number", "1", With(hresult::kOk, std::nan(""))},
        {"infinity", "1", With(hresult::kOk, std::numeric_limits<double>::infinity())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty array is the signal to fall back, so a caller has to test for it before
        // sending.
        EXPECT_TRUE(InvokeAnswer::Write(IdFrom(c.id), c.result).isEmpty());
    }
}

}  // namespace
}  // namespace kv5
