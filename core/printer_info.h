#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv5 {

// What the engine knows about the connected register, filled from the configuration and
// tax-rate replies. Texts are Windows-1251 as the engine keeps them; an empty text means the
// device has not told us.
class CPrinterInfo {
public:
    struct TaxRate {
        std::string Date;        // MM/DD/YY; empty: the rate is not programmed
        char Type = 0;           // '0' included in the price, '1' added on top, '2' tax on winnings
        std::string RateDigits;  // hundredths of a percent, 4 digits
        std::string RatePercent;  // NN.NN
    };

    CPrinterInfo() = default;
    CPrinterInfo(const CPrinterInfo&) = default;
    CPrinterInfo(CPrinterInfo&&) = default;
    CPrinterInfo& operator=(const CPrinterInfo&) = default;
    CPrinterInfo& operator=(CPrinterInfo&&) = default;
    virtual ~CPrinterInfo() = default;

    std::string SerialNumber;
    std::string FiscalNumber;
    std::string Owner;
    std::string DeviceDate;  // MM/DD/YY
    std::string DeviceTime;  // HH:MM:SS
    std::string SoftwareVersion;
    std::string SoftwareDate;  // MM/DD/YY
    char KeyPosition = 0;      // 'R', 'X', 'Z', 'P' or 'O'
    std::int32_t MaxArticles = 1999;
    std::int32_t DisplayType = 1;
    std::int32_t DisplayFlag = 0;
    std::string MoneyDate;  // MM/DD/YY
    // Two places, as the hryvnia has, until the device says otherwise: whoever formats an
    // amount before the first read gets kopecks right instead of having to test for "unknown".
    std::int32_t DecPointPosition = 2;
    std::string MoneyName;
    std::array<TaxRate, 8> TaxRates;
};

}  // namespace kv5
