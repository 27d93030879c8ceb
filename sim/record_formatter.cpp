#include "record_formatter.h"

#include <array>
#include <cstdio>

#include "fixed_field.h"

namespace kv5sim {
namespace {

constexpr std::string_view kBlank;
// A tax entry that starts with '0' is one the register has not been programmed with.
constexpr std::string_view kUnprogrammedTax = "00000000000000";

}  // namespace

std::string RecordFormatter::configuration(const DeviceModel& model, std::string_view mnemonic,
                                           std::time_t now, char key) {
    const std::string date = formatTime(now, "%Y%m%d");
    const std::string time = formatTime(now, "%H%M%S");
    const std::string keyText(1, key);
    const std::string decimals(1, model.decimals);
    const bool older = model.layout == SoftwareLayout::Older;
    const std::array fields{
        Field{mnemonic, 4},
        Field{model.serialNumber, 10},
        Field{model.fiscalNumber, 10},
        Field{model.owner, 36},
        Field{date, 8},
        Field{time, 6},
        Field{keyText, 1},
        Field{kBlank, 35},
        Field{older ? model.softwareCode : kBlank, 4},
        Field{older ? model.softwareDate : kBlank, 8},
        Field{kBlank, 18},
        Field{model.currencyDate, 8},
        Field{decimals, 1},
        Field{model.currency, 3},
        Field{older ? kBlank : model.softwareCode, 4},
        Field{older ? kBlank : model.softwareDate, 8},
    };
    return join(fields);
}

std::string RecordFormatter::taxRates(std::span<const TaxRate, kTaxRates> rates) {
    std::string reply = "CNAL";
    for (const TaxRate& rate : rates) {
        reply += taxEntry(rate);
    }
    return reply;
}

std::string RecordFormatter::taxEntry(const TaxRate& rate) {
    if (rate.date.empty()) {
        return std::string(kUnprogrammedTax);
    }
    const std::string type(1, rate.type);
    const std::array fields{
        Field{rate.date, 8},
        Field{kBlank, 1},
        Field{type, 1},
        Field{rate.rate, 4},
    };
    return join(fields);
}

std::string RecordFormatter::documents(const DocumentCounters& counters) {
    const std::string check = digits(counters.lastCheck, 10);
    const std::string document = digits(counters.lastDocument, 10);
    const std::string service = digits(counters.lastServiceDocument, 10);
    const std::string mode(1, counters.articleMode);
    const std::string made = counters.fiscalReportMade ? "1" : "0";
    const std::string report = digits(counters.fiscalReportNumber, 4);
    const std::array fields{
        Field{"GLCN", 4}, Field{check, 10}, Field{document, 10}, Field{service, 10},
        Field{mode, 1},   Field{kBlank, 1}, Field{made, 1},      Field{report, 4},
    };
    return join(fields);
}

std::string RecordFormatter::displaySettings(std::string_view settings) {
    return "dset" + std::string(settings);
}

std::string RecordFormatter::join(std::span<const Field> fields) {
    std::string reply;
    for (const Field& field : fields) {
        reply += FixedField::fit(field.text, field.width);
    }
    return reply;
}

// Zero-padded; a number too large for its field keeps its lowest digits, as a counter
// that wraps would.
std::string RecordFormatter::digits(std::uint32_t value, std::size_t width) {
    char text[16];
    const int size = std::snprintf(text, sizeof text, "%0*u", static_cast<int>(width), value);
    const std::string_view all(text, static_cast<std::size_t>(size));
    return std::string(all.substr(all.size() - width));
}

std::string RecordFormatter::formatTime(std::time_t when, const char* format) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[16];
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace kv5sim
