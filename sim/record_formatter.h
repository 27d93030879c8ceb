#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "device_model.h"

namespace kv5sim {

// Writes the register's records as the replies hosts read them by character position.
// The layouts are tables of widths, so a field cannot move without the table showing it.
// Replies are UTF-8; every character is one byte on the line.
class RecordFormatter {
public:
    // The configuration record under mnemonic ("CONF" or "CONf"), with the clock's date
    // and time and key as the byte at the key position.
    static std::string configuration(const DeviceModel& model, std::string_view mnemonic,
                                     std::time_t now, char key);
    // "CNAL" and an entry of 14 characters for each of the eight rates.
    static std::string taxRates(std::span<const TaxRate, kTaxRates> rates);
    // "GLCN" and the counters.
    static std::string documents(const DocumentCounters& counters);
    // "dset" and the display digits.
    static std::string displaySettings(std::string_view settings);

private:
    struct Field {
        std::string_view text;
        std::size_t width;
    };

    static std::string join(std::span<const Field> fields);
    static std::string taxEntry(const TaxRate& rate);
    static std::string digits(std::uint32_t value, std::size_t width);
    static std::string formatTime(std::time_t when, const char* format);
};

}  // namespace kv5sim
