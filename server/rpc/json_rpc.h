#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace kv5 {

// The codes of transport errors. Whatever the device or the object said travels inside a
// result as its status code; these are only for requests the transport cannot serve.
enum class RpcError : int {
    ParseError = -32700,
    InvalidRequest = -32600,
    MethodNotFound = -32601,  // an unknown method, or an unknown member of the object
    InvalidParams = -32602,   // wrong argument count or type, an unknown program id
    UnknownObject = -32001,   // no such object, or another connection's
    NotAuthorised = -32002,
    // Over the connection's request rate or its bound of requests waiting, or one connection
    // too many from the client's address; the connection stays usable for the former.
    TooManyRequests = -32003,
    TooManyObjects = -32004,  // the connection holds as many objects as it may; none made
};

// One request of JSON-RPC 2.0, as far as the envelope goes; what the params mean is the
// dispatcher's business.
struct RpcRequest {
    QJsonValue id;              // string, number or null
    bool notification = false;  // no "id": nothing is answered, not even an error
    QString method;
    QJsonObject params;  // {} when absent
};

struct RpcFailure {
    QJsonValue id;  // null when the request's id could not be read
    RpcError code;
    QString message;
};

class JsonRpc {
public:
    // One request. Params must be an object: every method takes its arguments by name. A
    // batch is not one request: see Batch.
    static std::variant<RpcRequest, RpcFailure> Parse(const QByteArray& text);
    // One entry of a batch, already read as JSON.
    static std::variant<RpcRequest, RpcFailure> Parse(const QJsonValue& entry);
    // The entries when the text is a batch (a JSON array; it may be empty); nothing when it
    // is not JSON or not an array, which Parse then answers as one request.
    static std::optional<QJsonArray> Batch(const QByteArray& text);
    // A batch's answer: the entries' answers in one array.
    static QByteArray BatchAnswer(const std::vector<QByteArray>& answers);

    static QByteArray Result(const QJsonValue& id, const QJsonValue& result);
    static QByteArray Error(const QJsonValue& id, RpcError code, const QString& message);
    static QByteArray Error(const RpcFailure& failure) {
        return Error(failure.id, failure.code, failure.message);
    }
};

}  // namespace kv5
