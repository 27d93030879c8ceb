#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include "automation_object.h"

namespace kv5 {

// The answer to an invoke, {"id":…,"jsonrpc":"2.0","result":{"hr":…,"hrName":…,"value":…}},
// written straight into its text: byte for byte what QJsonDocument writes for it compactly,
// without the two JSON objects, their keys and the document that cost some forty
// allocations a call on the manager's main thread.
//
// It takes the answers of nearly every call: an id that is null, a whole number or a plain
// ASCII string, and a value that is absent, a whole number, a finite double or a plain
// ASCII string. For anything else (text in Cyrillic, say) it writes nothing, and the
// caller builds the answer as a JSON document.
//
// A failed call's answer also holds "reason": {"code", "message", "source"}. Its message is
// as a rule in Ukrainian or Russian, so such an answer is written here as a JSON document,
// and the caller never has to know about reasons.
class InvokeAnswer {
public:
    // Empty when it does not take these values.
    static QByteArray Write(const QJsonValue& id, const InvokeResult& result);
    // The "reason" object of a failed call.
    static QJsonObject ReasonJson(const FailureReason& reason);
    // The whole result, {hr, hrName, reason?, value?}, as a JSON object: for the answers
    // Write does not take.
    static QJsonObject ResultJson(const InvokeResult& result);

private:
    static QByteArray WriteFast(const QJsonValue& id, const InvokeResult& result);
};

}  // namespace kv5
