#pragma once

#include <string>
#include <vector>

#include "fiscal_line.h"

namespace kv5sim {

// A fiscal line as the check will print it.
struct CheckLine {
    FiscalLine line{};
    // The long name the host sent for this line beforehand.
    std::string longName{};
    // Cancelled by the next command: printed, but no longer counted.
    bool cancelled = false;

    bool operator==(const CheckLine&) const = default;
};

// A check being filled, from its opening until it is closed or cancelled.
struct OpenCheck {
    std::string department{};
    std::vector<CheckLine> lines{};
    // A long name waiting for the next fiscal line.
    std::string longName{};

    bool operator==(const OpenCheck&) const = default;
};

// A free text line or barcode the host gave for the check: printed with the next check
// that is closed or cancelled.
struct PrintedText {
    bool barcode = false;
    bool afterLines = false;  // below the fiscal part rather than above it
    bool journal = false;
    bool doubleStrike = false;
    std::string text{};

    bool operator==(const PrintedText&) const = default;
};

struct CheckExtras {
    std::vector<PrintedText> texts{};
    // The checks a return check returns goods from, as the host gave them.
    std::string returnNumbers{};

    bool operator==(const CheckExtras&) const = default;
};

}  // namespace kv5sim
