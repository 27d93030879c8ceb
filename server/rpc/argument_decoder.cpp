/*
 * Checks the JSON arguments of an invoke against a member's parameter table and turns them into
 * typed values. Decode picks the path by the shape of "args": absent or null counts as an empty
 * array, an array is matched by position, an object by name. Both paths first reduce the table to
 * its in-parameters, then pass each argument through Convert, which hands it to the checker for
 * its type. Decoding stops at the first mismatch, and the result then holds an error text and no
 * values.
 */
#include "argument_decoder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <limits>

#include "error_quote.h"

namespace kv5 {

namespace {

// The pointers refer to the member's own parameter entries, in table order, so the member must
// outlive the returned list.
std::vector<const ParamInfo*> InParams(const MemberInfo& member) {
    std::vector<const ParamInfo*> in;
    for (const ParamInfo& p : member.params) {
        if (!p.out) {
            in.push_back(&p);
        }
    }
    return in;
}

QString NameOf(const ParamInfo& p) {
    return QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size()));
}

// What each type expects, for the error message.
QString Expected(ValueType type) {
    switch (type) {
        case ValueType::Long:
            return QStringLiteral("a whole number from -2147483648 to 2147483647");
        case ValueType::Double:
            return QStringLiteral("a number");
        case ValueType::Text:
            return QStringLiteral("a string without NUL characters");
    }
    return {};
}

// 3.0 passes as 3 and 2.5 is refused by the trunc comparison. Both int32 limits are exact as
// doubles, so 2147483647 passes and 2147483648 does not.
std::optional<AutomationValue> LongOf(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(d) || std::trunc(d) != d || d < kMin || d > kMax) {
        return std::nullopt;
    }
    // The range check above has to come first: casting a double that does not fit the integer type
    // is undefined behaviour.
    return AutomationValue(static_cast<std::int32_t>(d));
}

std::optional<AutomationValue> DoubleOf(const QJsonValue& value) {
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        return std::nullopt;
    }
    return AutomationValue(value.toDouble());
}

// The engine and the device take texts as C strings: a NUL would silently cut a goods
// name or a message short, so it is refused here instead.
std::optional<AutomationValue> TextOf(const QJsonValue& value) {
    if (!value.isString() || value.toString().contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    return AutomationValue(value.toString().toStdString());
}

}  // namespace

std::optional<AutomationValue> ArgumentDecoder::Convert(const ParamInfo& param,
                                                        const QJsonValue& value) {
    switch (param.type) {
        case ValueType::Long:
            return LongOf(value);
        case ValueType::Double:
            return DoubleOf(value);
        case ValueType::Text:
            return TextOf(value);
    }
    return std::nullopt;
}

ArgumentDecoder::Decoded ArgumentDecoder::Decode(const MemberInfo& member, const QJsonValue& args) {
    // A member with in-parameters still fails here, through the count check in FromArray: two
    // expected and null sent gives "takes 2 argument(s), 0 given".
    if (args.isUndefined() || args.isNull()) {
        return FromArray(member, QJsonArray());
    }
    if (args.isArray()) {
        return FromArray(member, args.toArray());
    }
    if (args.isObject()) {
        return FromObject(member, args.toObject());
    }
    return {{}, QStringLiteral("args must be an array or an object")};
}

ArgumentDecoder::Decoded ArgumentDecoder::FromArray(const MemberInfo& member,
                                                    const QJsonArray& args) {
    const std::vector<const ParamInfo*> in = InParams(member);
    Decoded result;
    // Equal counts are what keeps args.at(i) within the array in the loop below.
    if (static_cast<std::size_t>(args.size()) != in.size()) {
        result.error = QStringLiteral("%1 takes %2 argument(s), %3 given")
                           .arg(QString::fromUtf8(member.name.data(),
                                                  static_cast<qsizetype>(member.name.size())))
                           .arg(in.size())
                           .arg(args.size());
        return result;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::optional<AutomationValue> value = Convert(*in[i], args.at(static_cast<qsizetype>(i)));
        if (!value) {
            // Arguments before the bad one are already converted; clearing them keeps a failed
            // result from carrying a partial list.
            result.values.clear();
            // The position is counted from 1 for the reader, so index 0 is reported as "argument
            // 1".
            result.error = QStringLiteral("argument %1 (%2): %3 expected")
                               .arg(i + 1)
                               .arg(NameOf(*in[i]), Expected(in[i]->type));
            return result;
        }
        result.values.push_back(std::move(*value));
    }
    return result;
}

ArgumentDecoder::Decoded ArgumentDecoder::FromObject(const MemberInfo& member,
                                                     const QJsonObject& args) {
    const std::vector<const ParamInfo*> in = InParams(member);
    Decoded result;
    // Unknown keys are looked for before missing ones, so that a misspelt "Qyt" is itself named in
    // the error instead of "Qty" being reported as missing.
    for (auto it = args.begin(); it != args.end(); ++it) {
        bool known = false;
        for (const ParamInfo* p : in) {
            known = known || NameOf(*p) == it.key();
        }
        if (!known) {
            result.error = QStringLiteral("%1 is not an in-parameter of this member")
                               .arg(ErrorQuote::Of(it.key()));
            return result;
        }
    }
    // Walking the table rather than the object puts the values in parameter order, whatever order
    // the client wrote its keys in.
    for (const ParamInfo* p : in) {
        const QString name = NameOf(*p);
        if (!args.contains(name)) {
            result.values.clear();
            result.error = QStringLiteral("argument %1 is missing").arg(name);
            return result;
        }
        // A key that is present with null passes the check above but fails here, as no type
        // accepts null.
        std::optional<AutomationValue> value = Convert(*p, args.value(name));
        if (!value) {
            result.values.clear();
            result.error = QStringLiteral("argument %1: %2 expected").arg(name, Expected(p->type));
            return result;
        }
        result.values.push_back(std::move(*value));
    }
    return result;
}

}  // namespace kv5
