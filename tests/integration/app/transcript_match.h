#pragma once

#include <QJsonValue>
#include <QString>

#include <map>
#include <optional>

namespace kv5::manager_test {

// What a transcript expects, compared with what came back. Objects compare whatever the
// order of their keys, everything else exactly, except two kinds of placeholder standing
// for values that differ from run to run: "*" is any value, present; "$name" is any value
// the first time it is met, which it is bound to, and that value ever after.
class TranscriptMatch {
public:
    // Nothing when the answer is what was expected; otherwise where they first differ and
    // how. Placeholders met for the first time are bound on the way.
    std::optional<QString> Compare(const QJsonValue& expected, const QJsonValue& actual);

    // The value with every "$name" replaced by what it was bound to; nothing, and the
    // first name, in `unbound`, when one is used before it was bound.
    std::optional<QJsonValue> Substitute(const QJsonValue& value, QString& unbound) const;

    // The value as compact JSON text; a scalar as it stands inside an array.
    static QString Compact(const QJsonValue& value);

private:
    std::optional<QString> CompareAt(const QString& path, const QJsonValue& expected,
                                     const QJsonValue& actual);
    std::optional<QString> CompareObjects(const QString& path, const QJsonObject& expected,
                                          const QJsonObject& actual);
    std::optional<QString> CompareArrays(const QString& path, const QJsonArray& expected,
                                         const QJsonArray& actual);

    std::map<QString, QJsonValue> bound_;
};

}  // namespace kv5::manager_test
