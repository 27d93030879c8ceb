#pragma once

#include <string_view>

namespace kv5sim {

// What tells one model of register from another: the identity it reports and, later,
// what it can do. Text is UTF-8.
struct DeviceModel {
    std::string_view name;
    std::string_view description;
    std::string_view serialNumber;  // 10 characters
    std::string_view fiscalNumber;  // 10 characters
    std::string_view owner;         // up to 36 characters
    std::string_view softwareCode;  // 4 characters
    std::string_view softwareDate;  // YYYYMMDD
    std::string_view currencyDate;  // YYYYMMDD
    std::string_view currency;      // 3 characters
    char decimals = '2';            // digits after the decimal point
};

}  // namespace kv5sim
