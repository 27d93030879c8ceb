#include "printer_info_json.h"

#include "code_page.h"
#include "json_writer.h"
#include "printer_info.h"

namespace kv5::ctl {

namespace {

void Text(JsonWriter& json, const char* key, std::string_view win1251) {
    json.Key(key).String(CodePage::Win1251ToUtf8(win1251));
}

void Char(JsonWriter& json, const char* key, char c) {
    Text(json, key, c == 0 ? std::string_view() : std::string_view(&c, 1));
}

void TaxRates(JsonWriter& json, const CPrinterInfo& info) {
    json.Key("TaxRates").BeginArray();
    for (const CPrinterInfo::TaxRate& rate : info.TaxRates) {
        json.BeginObject();
        Text(json, "Date", rate.Date);
        Char(json, "Type", rate.Type);
        Text(json, "RateDigits", rate.RateDigits);
        Text(json, "RatePercent", rate.RatePercent);
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace

std::string PrinterInfoJson::Format(const CPrinterInfo& info, int protocolFamily, int modelClass) {
    JsonWriter json;
    json.BeginObject();
    Text(json, "SerialNumber", info.SerialNumber);
    Text(json, "FiscalNumber", info.FiscalNumber);
    Text(json, "Owner", info.Owner);
    Text(json, "DeviceDate", info.DeviceDate);
    Text(json, "DeviceTime", info.DeviceTime);
    Char(json, "KeyPosition", info.KeyPosition);
    Text(json, "SoftwareVersion", info.SoftwareVersion);
    Text(json, "SoftwareDate", info.SoftwareDate);
    json.Key("ProtocolFamily").Integer(protocolFamily);
    json.Key("ModelClass").Integer(modelClass);
    json.Key("MaxArticles").Integer(info.MaxArticles);
    json.Key("DisplayType").Integer(info.DisplayType);
    json.Key("DisplayFlag").Integer(info.DisplayFlag);
    Text(json, "MoneyName", info.MoneyName);
    Text(json, "MoneyDate", info.MoneyDate);
    json.Key("DecPointPosition").Integer(info.DecPointPosition);
    TaxRates(json, info);
    json.EndObject();
    return json.Text();
}

}  // namespace kv5::ctl
