/*
 * Compares an expected JSON value with an actual one by walking both together, and fills
 * remembered values back into later requests. CompareAt settles placeholders first, then hands
 * objects and arrays to their own comparers, which call it again for the values inside, with a
 * path that grows on the way down. The first difference ends the walk and comes back as text.
 * Names bound during a comparison stay in bound_, where later comparisons and Substitute find
 * them, so a name must have been met in an answer before a request uses it.
 */
#include "transcript_match.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kv5::manager_test {
namespace {

// Does not fit the pattern in IsBindable, so Substitute passes it on as plain text.
const QString kAnyValue = QStringLiteral("*");

// The whole string has to be a dollar sign and an identifier: "$obj" is a placeholder, while "$5"
// and "cost $x" are compared as ordinary text.
bool IsBindable(const QJsonValue& value) {
    static const QRegularExpression name(QStringLiteral("^\\$[A-Za-z_][A-Za-z0-9_]*$"));
    return value.isString() && name.match(value.toString()).hasMatch();
}

QString Where(const QString& path) {
    return path.isEmpty() ? QStringLiteral("the answer") : path;
}

QString Member(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + '.' + key;
}

}  // namespace

// Differences are quoted with this text, so a string keeps its quotes and 0 can be told from "0".
QString TranscriptMatch::Compact(const QJsonValue& value) {
    if (value.isObject()) {
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    // Qt writes only objects and arrays as documents.
    const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the brackets of the helper array: 3150 was written as [3150] and comes back as
    // 3150.
    return QString::fromUtf8(inArray.mid(1, inArray.size() - 2));
}

std::optional<QString> TranscriptMatch::Compare(const QJsonValue& expected,
                                                const QJsonValue& actual) {
    return CompareAt(QString(), expected, actual);
}

std::optional<QString> TranscriptMatch::CompareAt(const QString& path, const QJsonValue& expected,
                                                  const QJsonValue& actual) {
    // Placeholders go before the comparisons by type, since they may stand for an object or an
    // array as well as a scalar.
    if (expected == QJsonValue(kAnyValue)) {
        return std::nullopt;
    }
    if (IsBindable(expected)) {
        // try_emplace stores the value only when the name is new; otherwise `at` points to the
        // value stored earlier, which stays as it was. With $obj bound to 4, a later 4 passes and
        // a 5 is reported.
        const auto [at, fresh] = bound_.try_emplace(expected.toString(), actual);
        if (fresh || at->second == actual) {
            return std::nullopt;
        }
        // All the texts go into one arg call, so a "%1" inside an answer's own text is not taken
        // for a place to fill.
        return QStringLiteral("%1: %2 was %3, now %4")
            .arg(Where(path), expected.toString(), Compact(at->second), Compact(actual));
    }
    if (expected.isObject() && actual.isObject()) {
        return CompareObjects(path, expected.toObject(), actual.toObject());
    }
    if (expected.isArray() && actual.isArray()) {
        return CompareArrays(path, expected.toArray(), actual.toArray());
    }
    // Two values of different types also end up here and are unequal: [] against {}, or 0 against
    // "0".
    if (expected == actual) {
        return std::nullopt;
    }
    return QStringLiteral("%1: expected %2, got %3")
        .arg(Where(path), Compact(expected), Compact(actual));
}

// Expected members are checked before surplus ones, so a missing or changed member is reported
// ahead of an unexpected one.
std::optional<QString> TranscriptMatch::CompareObjects(const QString& path,
                                                       const QJsonObject& expected,
                                                       const QJsonObject& actual) {
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString at = Member(path, it.key());
        // Has to come before the comparison: value() gives Undefined for a key that is not there,
        // and "*" would accept that.
        if (!actual.contains(it.key())) {
            return QStringLiteral("%1: missing (expected %2)").arg(at, Compact(it.value()));
        }
        if (auto difference = CompareAt(at, it.value(), actual.value(it.key()))) {
            return difference;
        }
    }
    for (auto it = actual.begin(); it != actual.end(); ++it) {
        if (!expected.contains(it.key())) {
            return QStringLiteral("%1: not expected, got %2")
                .arg(Member(path, it.key()), Compact(it.value()));
        }
    }
    return std::nullopt;
}

std::optional<QString> TranscriptMatch::CompareArrays(const QString& path,
                                                      const QJsonArray& expected,
                                                      const QJsonArray& actual) {
    // Equal lengths are settled first, so the loop below can use one index for both arrays.
    if (expected.size() != actual.size()) {
        return QStringLiteral("%1: expected %2 entries, got %3")
            .arg(Where(path))
            .arg(expected.size())
            .arg(actual.size());
    }
    // The index joins the path without a dot, giving "[0]" at the top and "result[1]" under a
    // member.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (auto difference =
                CompareAt(QStringLiteral("%1[%2]").arg(path).arg(i), expected[i], actual[i])) {
            return difference;
        }
    }
    return std::nullopt;
}

std::optional<QJsonValue> TranscriptMatch::Substitute(const QJsonValue& value,
                                                      QString& unbound) const {
    if (IsBindable(value)) {
        const auto at = bound_.find(value.toString());
        if (at == bound_.end()) {
            unbound = value.toString();
            return std::nullopt;
        }
        // The bound value goes in as it was met; text in it that looks like a placeholder is not
        // replaced in turn.
        return at->second;
    }
    if (value.isObject()) {
        // Works on a copy, so the caller's value keeps its placeholders. One unbound name inside
        // gives up the whole object rather than returning it half filled.
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::optional<QJsonValue> member = Substitute(it.value(), unbound);
            if (!member) {
                return std::nullopt;
            }
            it.value() = *member;
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const std::optional<QJsonValue> entry = Substitute(array[i], unbound);
            if (!entry) {
                return std::nullopt;
            }
            array[i] = *entry;
        }
        return array;
    }
    return value;
}

}  // namespace kv5::manager_test
