#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv5sim {

// Where the configuration reply carries the software code and date. Early firmware put
// them in the middle of the record; later firmware added a second place near its end
// and leaves the first one blank.
enum class SoftwareLayout { Older, Newer };

// Key position codes: the bit the register reports for each position of its key; off
// has none.
inline constexpr std::uint8_t kKeyOff = 0;
inline constexpr std::uint8_t kKeyRegistration = 1;
inline constexpr std::uint8_t kKeyXReport = 2;
inline constexpr std::uint8_t kKeyZReport = 4;
inline constexpr std::uint8_t kKeyProgramming = 8;

// One line of the register's tax table.
struct TaxRate {
    std::string_view date;  // YYYYMMDD it was programmed; empty: not programmed
    char type = '0';        // '0' included in the price, '1' added on top, '2' profit tax
    std::string_view rate;  // hundredths of a percent, 4 digits: "2000" is 20.00%
};

inline constexpr std::size_t kTaxRates = 8;

// The document counters as the register reports them.
struct DocumentCounters {
    std::uint32_t lastCheck = 0;
    std::uint32_t lastDocument = 0;
    std::uint32_t lastServiceDocument = 0;
    char articleMode = '0';  // '2': long article numbers
    bool fiscalReportMade = false;
    std::uint32_t fiscalReportNumber = 0;
};

// Commands that only some models have. Without them a model refuses the command the
// way it refuses anything it does not know.
struct OptionalCommands {
    bool tabl = false;  // table mode
    bool svsl = false;  // working mode chosen by command and password, not by the key
    bool dset = false;  // customer display settings
    // Numbered bottom lines, goods groups, storno of a line, barcodes and the other check
    // commands of classes 8 and 9.
    bool extendedCheck = false;
};

// What tells one model of register from another: the identity it reports and what it can
// do. Text is UTF-8.
struct DeviceModel {
    std::string_view name;
    std::string_view description;
    // What a host's detection makes of the identity below; shown in --help and status.
    int family = 1;
    int modelClass = 4;
    std::string_view serialNumber;  // 10 characters; the first three are the series
    std::string_view fiscalNumber;  // 10 characters
    std::string_view owner;         // up to 36 characters
    std::string_view softwareCode;  // 4 characters
    std::string_view softwareDate;  // YYYYMMDD
    SoftwareLayout layout = SoftwareLayout::Newer;
    std::string_view currencyDate;  // YYYYMMDD
    std::string_view currency;      // 3 characters
    char decimals = '2';            // digits after the decimal point
    std::uint8_t keyPosition = kKeyRegistration;
    std::array<TaxRate, kTaxRates> taxRates{};
    DocumentCounters documents{};
    // Type digit, flag digit, then a reserved digit; empty for models without "dset".
    std::string_view displaySettings{};
    OptionalCommands commands{};
};

}  // namespace kv5sim
