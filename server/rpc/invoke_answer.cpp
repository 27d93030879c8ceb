/*
 * Writes the JSON-RPC answer to an invoke. Write first tries WriteFast, which appends the text
 * straight into one byte array and gives up with an empty result on content it does not handle,
 * such as non-ASCII text or a fractional id. If the call has a failure reason, the answer is then
 * built as a JSON document through ResultJson; otherwise Write returns the empty array. Both ways
 * must give the same keys and values, so a change to one belongs in the other too.
 */
#include "invoke_answer.h"

#include <QJsonDocument>
#include <QLocale>
#include <QMetaType>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <variant>

#include "member_table.h"

namespace kv5 {

namespace {

// Enough for the keys, a status, its name and a number, so the text is allocated once.
constexpr qsizetype kReserve = 128;

// A whole number in decimal, as QByteArray::number writes it, without a string of its own.
void AppendInteger(QByteArray& out, qint64 value) {
    // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars has room for any
    // value. It writes no terminating NUL, hence the explicit length in the append.
    char digits[24];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, end.ptr - digits);
}

struct Escape {
    char c;
    const char* as;
};
constexpr Escape kEscapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"},
                               {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}};

// As QJsonDocument quotes a string; false for text beyond ASCII, which it would first turn
// into UTF-16 and back.
bool AppendString(QByteArray& out, std::string_view text) {
    // On false the opening quote and part of the text stay in the buffer, so the caller must
    // discard it, as WriteFast does.
    out += '"';
    for (const char c : text) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and let them slip
        // past the comparison.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            return false;
        }
        const Escape* escape = nullptr;
        for (const Escape& e : kEscapes) {
            escape = e.c == c ? &e : escape;
        }
        if (escape != nullptr) {
            out += escape->as;
        } else if (byte < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return true;
}

bool AppendId(QByteArray& out, const QJsonValue& id) {
    if (id.isNull()) {
        out += "null";
        return true;
    }
    if (id.isString()) {
        const QByteArray utf8 = id.toString().toUtf8();
        return AppendString(out, std::string_view(utf8.constData(), utf8.size()));
    }
    // A number the request wrote as a whole number is kept as one, and written back as one;
    // a fraction or an exponent is written back the way QJsonDocument shortens doubles,
    // which is left to it.
    const QVariant number = id.toVariant();
    // An id that is a boolean or undefined also ends here, as neither converts to a LongLong.
    if (number.typeId() != QMetaType::LongLong) {
        return false;
    }
    AppendInteger(out, number.toLongLong());
    return true;
}

bool AppendValue(QByteArray& out, const AutomationValue& value) {
    return std::visit(
        [&out](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            // An empty value counts as written but adds no "value" key, matching ResultJson, which
            // leaves out an undefined one.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                out += ",\"value\":";
                AppendInteger(out, v);
                return true;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no notation for infinity or NaN, so the fast writer declines them.
                if (!std::isfinite(v)) {
                    return false;
                }
                out += ",\"value\":";
                // The shortest digits that read back as the same double: 0.1 stays 0.1.
                out += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
                return true;
            } else {
                out += ",\"value\":";
                return AppendString(out, std::string_view(v));
            }
        },
        value);
}

// Keys in the order QJsonDocument writes them (sorted): code, message, source.
bool AppendReason(QByteArray& out, const FailureReason& reason) {
    out += ",\"reason\":{\"code\":";
    if (!AppendString(out, reason.code)) {
        return false;
    }
    out += ",\"message\":";
    if (!AppendString(out, reason.message)) {
        return false;
    }
    out += ",\"source\":";
    AppendString(out, ReasonSourceName(reason.source));
    out += '}';
    return true;
}

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The document counterpart of AppendValue. Undefined marks an empty value, which the caller has to
// test for before inserting.
QJsonValue ValueJson(const AutomationValue& value) {
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QJsonValue(QJsonValue::Undefined);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                return QJsonValue(static_cast<qint64>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return QJsonValue(v);
            } else {
                return QJsonValue(Utf8(v));
            }
        },
        value);
}

// A failed call's answer that the fast writer does not take, as a JSON document.
QByteArray WriteDocument(const QJsonValue& id, const InvokeResult& result) {
    const QJsonObject reply{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("result"), InvokeAnswer::ResultJson(result)},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

}  // namespace

QJsonObject InvokeAnswer::ResultJson(const InvokeResult& result) {
    // The status goes out as a 64-bit number, so a code such as 2147500037 is not turned negative.
    QJsonObject json{
        {QStringLiteral("hr"), static_cast<qint64>(result.hr)},
        {QStringLiteral("hrName"), Utf8(hresult::Name(result.hr))},
    };
    if (result.reason) {
        json.insert(QStringLiteral("reason"), ReasonJson(*result.reason));
    }
    if (result.value) {
        const QJsonValue value = ValueJson(*result.value);
        if (!value.isUndefined()) {
            json.insert(QStringLiteral("value"), value);
        }
    }
    return json;
}

QJsonObject InvokeAnswer::ReasonJson(const FailureReason& reason) {
    return {
        {QStringLiteral("code"), Utf8(reason.code)},
        {QStringLiteral("message"), Utf8(reason.message)},
        {QStringLiteral("source"), Utf8(ReasonSourceName(reason.source))},
    };
}

QByteArray InvokeAnswer::Write(const QJsonValue& id, const InvokeResult& result) {
    QByteArray out = WriteFast(id, result);
    // A successful result carries no document fallback here: without a reason, the empty array
    // from WriteFast goes back to the caller, who must check for it.
    if (out.isEmpty() && result.reason) {
        out = WriteDocument(id, result);
    }
    return out;
}

// The keys are appended in sorted order by hand, to match QJsonDocument. For id 7, status 0 and
// the whole number 5 the text is
// {"id":7,"jsonrpc":"2.0","result":{"hr":0,"hrName":"S_OK","value":5}}.
QByteArray InvokeAnswer::WriteFast(const QJsonValue& id, const InvokeResult& result) {
    QByteArray out;
    out.reserve(kReserve);
    out += "{\"id\":";
    if (!AppendId(out, id)) {
        return {};
    }
    out += ",\"jsonrpc\":\"2.0\",\"result\":{\"hr\":";
    AppendInteger(out, static_cast<qint64>(result.hr));
    out += ",\"hrName\":";
    // The operands run left to right and each appends its part, so their order is the key order:
    // hrName, reason, value. The first that declines stops the rest, and the half-written text is
    // dropped.
    if (!AppendString(out, hresult::Name(result.hr)) ||
        (result.reason && !AppendReason(out, *result.reason)) ||
        (result.value && !AppendValue(out, *result.value))) {
        return {};
    }
    // Closes "result" and then the whole answer.
    out += "}}";
    return out;
}

}  // namespace kv5
