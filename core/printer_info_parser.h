#pragma once

#include <ctime>
#include <string_view>

#include "documents_counters.h"
#include "printer_info.h"

namespace kv5 {

// Reads the device's configuration, tax-rate, counters and display replies into the records
// the engine keeps. Replies are fixed-position texts; a field the reply does not wholly
// reach reads as empty. `now` stands in for dates and times the device got wrong, so a
// corrupted clock shows as today rather than as garbage; it is taken as local time.
class PrinterInfoParser {
public:
    // `reply` starts with its mnemonic, "CONF" or "CONf".
    static void ParseConfiguration(std::string_view reply, CPrinterInfo& info, std::time_t now);
    // `reply` starts with "CNAL".
    static void ParseTaxes(std::string_view reply, CPrinterInfo& info, std::time_t now);
    // `data` is what follows "GLCN". A number too large for 32 bits is clamped to the
    // nearest 32-bit value rather than wrapped.
    static void ParseCounters(std::string_view data, DocumentsCounters& counters);
    // `data` is what follows "dset"; two characters or fewer (a failed query) change nothing.
    static void ParseDisplaySettings(std::string_view data, CPrinterInfo& info);
    // 1 'R', 2 'X', 3 'Z', 4 'P', 0 for anything else.
    static short KeyPositionNumber(char key);
};

}  // namespace kv5
