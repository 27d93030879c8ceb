/*
 * Turns the engine's device record into one line of JSON. Format builds the object: texts go
 * through Text to become UTF-8, numbers go in as they are, and TaxRates supplies a nested array.
 * The protocol family and model class come from the caller, not from the record.
 */
#include "printer_info_json.h"

#include "code_page.h"
#include "json_text.h"
#include "printer_info.h"

namespace kv5::ctl {

namespace {

std::string Text(std::string_view win1251) {
    return CodePage::Win1251ToUtf8(win1251);
}

// A zero character becomes "" here; passed on, it would be a text of one NUL. The length 1 is
// given because a lone char has no terminator.
std::string Char(char c) {
    return c == 0 ? std::string() : Text(std::string_view(&c, 1));
}

JsonValue TaxRates(const CPrinterInfo& info) {
    // Starts as an array, so a record without rates still gives [].
    JsonValue rates = JsonValue::array();
    for (const CPrinterInfo::TaxRate& rate : info.TaxRates) {
        rates.push_back({
            {"Date", Text(rate.Date)},
            {"Type", Char(rate.Type)},
            {"RateDigits", Text(rate.RateDigits)},
            {"RatePercent", Text(rate.RatePercent)},
        });
    }
    return rates;
}

}  // namespace

std::string PrinterInfoJson::Format(const CPrinterInfo& info, int protocolFamily, int modelClass) {
    const JsonValue json = {
        {"SerialNumber", Text(info.SerialNumber)},
        {"FiscalNumber", Text(info.FiscalNumber)},
        {"Owner", Text(info.Owner)},
        {"DeviceDate", Text(info.DeviceDate)},
        {"DeviceTime", Text(info.DeviceTime)},
        {"KeyPosition", Char(info.KeyPosition)},
        {"SoftwareVersion", Text(info.SoftwareVersion)},
        {"SoftwareDate", Text(info.SoftwareDate)},
        {"ProtocolFamily", protocolFamily},
        {"ModelClass", modelClass},
        {"MaxArticles", info.MaxArticles},
        {"DisplayType", info.DisplayType},
        {"DisplayFlag", info.DisplayFlag},
        {"MoneyName", Text(info.MoneyName)},
        {"MoneyDate", Text(info.MoneyDate)},
        {"DecPointPosition", info.DecPointPosition},
        {"TaxRates", TaxRates(info)},
    };
    return JsonLine(json);
}

}  // namespace kv5::ctl
