/*
 * Reads the envelope of JSON-RPC 2.0 requests and writes answers as compact JSON text, keeping no
 * state between calls. Text that Batch does not take as an array goes to the Parse for text, which
 * reads the JSON and hands the object on to the Parse for one entry. Entries of a batch go to that
 * second Parse directly, so both ways meet the same checks. A bad request comes back as an
 * RpcFailure value with the id to answer under, ready for Error.
 */
#include "json_rpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kv5 {

namespace {

bool IsValidId(const QJsonValue& id) {
    return id.isString() || id.isDouble() || id.isNull();
}

RpcFailure Invalid(const QJsonValue& id, const QString& message) {
    return {id, RpcError::InvalidRequest, message};
}

// Qt reads only objects and arrays as documents; a lone string or number is still JSON,
// and so an invalid request rather than a parse error.
bool IsJsonScalar(const QByteArray& text) {
    // The brackets make a lone value readable: 42 becomes [42], one element. Empty text becomes []
    // and 1,2 becomes [1,2], and neither has exactly one element, so both stay parse errors.
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

}  // namespace

std::variant<RpcRequest, RpcFailure> JsonRpc::Parse(const QByteArray& text) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (IsJsonScalar(text)) {
            return Invalid(QJsonValue::Null, QStringLiteral("a request is a JSON object"));
        }
        return RpcFailure{QJsonValue::Null, RpcError::ParseError,
                          QStringLiteral("not JSON: ") + parseError.errorString()};
    }
    if (document.isArray()) {
        return Invalid(QJsonValue::Null, QStringLiteral("a batch is answered entry by entry"));
    }
    // The object converts to a QJsonValue, so this calls the overload below and not this one
    // again.
    return Parse(document.object());
}

std::variant<RpcRequest, RpcFailure> JsonRpc::Parse(const QJsonValue& entry) {
    if (!entry.isObject()) {
        return Invalid(QJsonValue::Null, QStringLiteral("a request is a JSON object"));
    }
    const QJsonObject object = entry.toObject();

    RpcRequest request;
    // Presence decides, not the value: a request with "id": null is still answered, under a null
    // id.
    request.notification = !object.contains(QStringLiteral("id"));
    request.id = object.value(QStringLiteral("id"));
    if (request.notification) {
        // value() gave Undefined for the missing key; null keeps the field within what Result and
        // Error can write.
        request.id = QJsonValue::Null;
    } else if (!IsValidId(request.id)) {
        return Invalid(QJsonValue::Null, QStringLiteral("id must be a string, number or null"));
    }
    // The comparison also checks the type, so the number 2.0 or a missing key fails. From here on
    // the id is known to be usable, and failures carry it.
    if (object.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0"))) {
        return Invalid(request.id, QStringLiteral("jsonrpc must be \"2.0\""));
    }
    const QJsonValue method = object.value(QStringLiteral("method"));
    if (!method.isString()) {
        return Invalid(request.id, QStringLiteral("method must be a string"));
    }
    request.method = method.toString();
    const QJsonValue params = object.value(QStringLiteral("params"));
    // An array is a legal form of params that is not served here, hence InvalidParams. A string, a
    // number or an explicit null breaks the envelope itself and is an InvalidRequest below.
    if (params.isArray()) {
        return RpcFailure{request.id, RpcError::InvalidParams,
                          QStringLiteral("params must be an object")};
    }
    if (!params.isUndefined() && !params.isObject()) {
        return Invalid(request.id, QStringLiteral("params must be an object"));
    }
    // Absent params are Undefined, which toObject() turns into an empty object.
    request.params = params.toObject();
    return request;
}

// The look at what precedes the first bracket spares ordinary requests a second parse: in
// {"params":[1]} a brace comes before it, so the text is declined unread. Broken JSON such as [1,
// is declined too, and Parse then reports the error.
std::optional<QJsonArray> JsonRpc::Batch(const QByteArray& text) {
    const qsizetype first = text.indexOf('[');
    // Only blanks may come before the bracket of an array.
    if (first < 0 || !text.left(first).trimmed().isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    return document.array();
}

// Joins finished JSON texts without reading them again. More than the opening bracket in the
// output means an answer is already there and a comma is due, so an empty answer after another
// would leave a stray comma; RpcBatch leaves those out.
QByteArray JsonRpc::BatchAnswer(const std::vector<QByteArray>& answers) {
    QByteArray out = "[";
    for (const QByteArray& answer : answers) {
        if (out.size() > 1) {
            out += ',';
        }
        out += answer;
    }
    return out + "]";
}

QByteArray JsonRpc::Result(const QJsonValue& id, const QJsonValue& result) {
    // QJsonObject drops a key whose value is Undefined, so an absent id has to be null by now.
    const QJsonObject reply{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("result"), result},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray JsonRpc::Error(const QJsonValue& id, RpcError code, const QString& message) {
    const QJsonObject error{
        {QStringLiteral("code"), static_cast<int>(code)},
        {QStringLiteral("message"), message},
    };
    const QJsonObject reply{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("error"), error},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

}  // namespace kv5
