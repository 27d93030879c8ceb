/*
 * Checks the JSON made from a CPrinterInfo by parsing it back with Qt and reading single values,
 * so spacing and key order do not matter. One test fills in Windows-1251 bytes and expects Unicode
 * text, the other formats a record with nothing filled in.
 */
#include "printer_info_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "printer_info.h"

namespace kv5::ctl {
namespace {

// A parse failure is recorded but does not end the test: the document is then null, its object is
// empty, and later lookups find no keys.
QJsonObject Parse(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

TEST(PrinterInfoJsonTest, TheRecordComesOutInUtf8) {
    CPrinterInfo info;
    info.SerialNumber = "4400000001";
    info.Owner = "\xD2\xCE\xC2 \"\xCE\xF0\xB3\xEE\xED\"";  // ТОВ "Оріон" in Windows-1251
    info.KeyPosition = 'X';
    info.MoneyName = "\xC3\xD0\xCD";  // ГРН
    info.TaxRates[0] = {"01/01/19", '0', "2000", "20.00"};
    const QJsonObject o = Parse(PrinterInfoJson::Format(info, 1, 9));

    EXPECT_EQ(o["SerialNumber"].toString(), "4400000001");
    EXPECT_EQ(o["Owner"].toString(), "ТОВ \"Оріон\"");
    EXPECT_EQ(o["KeyPosition"].toString(), "X");
    EXPECT_EQ(o["MoneyName"].toString(), "ГРН");
    EXPECT_EQ(o["ProtocolFamily"].toInt(), 1);
    EXPECT_EQ(o["ModelClass"].toInt(), 9);
    EXPECT_EQ(o["MaxArticles"].toInt(), 1999);
    const QJsonArray rates = o["TaxRates"].toArray();
    // Stops the test on a wrong size, since the next lines index into the array.
    ASSERT_EQ(rates.size(), 8);
    EXPECT_EQ(rates[0].toObject()["RatePercent"].toString(), "20.00");
    EXPECT_EQ(rates[0].toObject()["Type"].toString(), "0");
}

// A character field the device never sent is a NUL, which must not reach the output.
TEST(PrinterInfoJsonTest, FieldsNotYetSentAreEmpty) {
    const QJsonObject o = Parse(PrinterInfoJson::Format(CPrinterInfo{}, 1, 4));
    // A NUL carried through would come back as a string of one character, which is not equal to
    // the empty one.
    EXPECT_EQ(o["KeyPosition"].toString(), "");
    EXPECT_EQ(o["SerialNumber"].toString(), "");
    EXPECT_EQ(o["TaxRates"].toArray()[7].toObject()["Type"].toString(), "");
}

}  // namespace
}  // namespace kv5::ctl
