/*
 * Checks the JSON that InterfaceDescription::ToJson builds from a member table, looking at single
 * members and parameters through two search helpers. One test holds the older fields to exact
 * values, and the others check that the documentation is present, mostly by prefix or by not being
 * empty. The helpers return an empty object when a name is not found, so a missing entry shows up
 * as failed expectations on its fields.
 */
#include "interface_description.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kv5 {
namespace {

QJsonObject Member(const InterfaceInfo& itf, const char* name) {
    // toArray() returns an array of its own, which the loop keeps alive; the temporary object from
    // ToJson is gone before the first round.
    for (const auto value :
         InterfaceDescription::ToJson(itf)[QStringLiteral("members")].toArray()) {
        if (value.toObject()[QStringLiteral("name")].toString() == QLatin1String(name)) {
            return value.toObject();
        }
    }
    return {};
}

// A member describes its parameters in two lists that use the same names: "params" for the call
// itself and "paramDocs" for the documentation. The list argument picks one.
QJsonObject Param(const QJsonObject& member, const char* name,
                  const QString& list = QStringLiteral("params")) {
    for (const auto value : member[list].toArray()) {
        if (value.toObject()[QStringLiteral("name")].toString() == QLatin1String(name)) {
            return value.toObject();
        }
    }
    return {};
}

// Clients built against the description before the documentation came read these fields;
// the documentation is added beside them, never in their place.
TEST(InterfaceDescriptionTest, KeepsTheFieldsClientsRead) {
    const QJsonObject line = Member(MemberTable::Korvel5(), "FiscalLine");
    EXPECT_EQ(line[QStringLiteral("dispid")].toInt(), 17);
    EXPECT_EQ(line[QStringLiteral("kind")].toString(), QStringLiteral("method"));
    EXPECT_EQ(line[QStringLiteral("result")].toString(), QStringLiteral("amount"));
    EXPECT_EQ(line[QStringLiteral("access")].toString(), QStringLiteral("changes"));
    EXPECT_TRUE(
        line[QStringLiteral("help")].toString().startsWith(QStringLiteral("method FiscalLine. ")));
    // The whole object is compared, so one more key in this entry would fail as well.
    // Documentation for a parameter therefore belongs in "paramDocs".
    EXPECT_EQ(Param(line, "GoodsDividual"), (QJsonObject{{QStringLiteral("name"), "GoodsDividual"},
                                                         {QStringLiteral("type"), "long"},
                                                         {QStringLiteral("direction"), "in"},
                                                         {QStringLiteral("truncate16"), true}}));
}

TEST(InterfaceDescriptionTest, CarriesTheDocumentation) {
    const QJsonObject line = Member(MemberTable::Korvel5(), "FiscalLineEx");
    EXPECT_FALSE(line[QStringLiteral("doc")].toString().isEmpty());
    EXPECT_FALSE(line[QStringLiteral("statuses")].toString().isEmpty());
    EXPECT_TRUE(
        line[QStringLiteral("example")].toString().startsWith(QStringLiteral("FiscalLineEx(")));
    // Only the start is fixed; the wording after the unit can change freely.
    EXPECT_TRUE(Param(line, "Price", QStringLiteral("paramDocs"))[QStringLiteral("unit")]
                    .toString()
                    .startsWith(QStringLiteral("kopecks")));
    // The values are a list with an order: three entries, with 0 in the middle.
    const QJsonArray values =
        Param(line, "DiscountDirection", QStringLiteral("paramDocs"))[QStringLiteral("values")]
            .toArray();
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[1].toObject()[QStringLiteral("value")].toInt(), 0);
    EXPECT_FALSE(values[1].toObject()[QStringLiteral("meaning")].toString().isEmpty());
    const QJsonArray docs = line[QStringLiteral("paramDocs")].toArray();
    const QJsonArray params = line[QStringLiteral("params")].toArray();
    // Stops the test on different lengths, because the loop indexes both lists with one counter.
    ASSERT_EQ(docs.size(), params.size());
    // Both lists must name the same parameters in the same order, so that a client can pair them
    // by index.
    for (qsizetype i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(docs[i].toObject()[QStringLiteral("name")],
                  params[i].toObject()[QStringLiteral("name")]);
    }
    EXPECT_FALSE(InterfaceDescription::ToJson(MemberTable::Korvel5())[QStringLiteral("note")]
                     .toString()
                     .isEmpty());
}

// A legacy property is documented by the member it forwards to, in the legacy's terms.
TEST(InterfaceDescriptionTest, DocumentsLegacyMembers) {
    const QJsonObject sum = Member(MemberTable::Application(), "CheckSumm");
    EXPECT_FALSE(sum[QStringLiteral("doc")].toString().isEmpty());
    EXPECT_TRUE(
        sum[QStringLiteral("statuses")].toString().startsWith(QStringLiteral("No status codes")));
    // The parameter is looked up under the property's own name, which is how the legacy member's
    // documentation has to list it.
    EXPECT_TRUE(Param(sum, "CheckSumm", QStringLiteral("paramDocs"))[QStringLiteral("unit")]
                    .toString()
                    .startsWith(QStringLiteral("kopecks")));
}

}  // namespace
}  // namespace kv5
