#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

#include "automation_object.h"
#include "member_table.h"

namespace kv5 {

// Turns the "args" of an invoke into the values a member's in-parameters take, checked
// against the member table, so that an object never sees an argument of the wrong kind.
//
// "args" is an array of the in-parameters in order (the out parameter is not passed; it
// comes back as the result's value) or an object by parameter name (exact case, every
// in-parameter once); absent or null for a member without in-parameters.
//
// Long: a whole JSON number from -2147483648 to 2147483647. Numbers above that up to
// 4294967295 are refused rather than wrapped: a price or quantity that big is a mistake, and
// wrapping would print it as a negative amount. Double: any number. Text: a string without
// NUL characters.
class ArgumentDecoder {
public:
    struct Decoded {
        std::vector<AutomationValue> values;
        QString error;  // why the arguments do not fit; empty when they do
    };

    static Decoded Decode(const MemberInfo& member, const QJsonValue& args);

private:
    static Decoded FromArray(const MemberInfo& member, const QJsonArray& args);
    static Decoded FromObject(const MemberInfo& member, const QJsonObject& args);
    static std::optional<AutomationValue> Convert(const ParamInfo& param, const QJsonValue& value);
};

}  // namespace kv5
