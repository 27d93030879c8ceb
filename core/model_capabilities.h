#pragma once

#include <cstddef>
#include <string_view>

#include "model_range.h"

namespace kv5 {

// What a detected model can do and how wide its fields are, worked out once when the
// device's family and class are known. Operations ask these facts by name instead of
// comparing family and class numbers themselves, so the differences between models live
// in one table (model_capabilities.cpp).
struct ModelCapabilities {
    int protocolFamily = 1;
    int modelClass = 4;

    // --- text widths
    std::size_t departmentWidth = 0;  // "PREP"
    std::size_t freeTextWidth = 0;    // "TEXT"
    std::size_t longNameWidth = 0;    // "FINF"
    std::size_t headLineWidth = 0;    // "HEAD", "BOTM"
    std::size_t cashierLimit = 0;     // the connect dialog's limit on the cashier's name

    // --- the fiscal line
    // Classes that take long article numbers: "FICD"/"BFCD", 9-digit articles and 6-digit
    // quantities when the article mode is 2.
    bool longArticleLines = false;
    int highestTaxIndex = 8;
    // The rest of a long name after the line's discount block: none where the width is 0.
    std::size_t nameRestWidth = 0;      // ... in the short form
    std::size_t longFormRestWidth = 0;  // ... with long article lines in article mode 2
    // Divisible goods print their long name in 30-character lines.
    bool divisibleNameLines = false;

    // --- working state and modes
    bool switchesWorkingModes = false;  // the mechanical key is replaced by "SVSL" modes
    bool tableModeAlwaysOff = false;    // "TABL" is forced off and sent at connection
    bool taxesOnTotalAtStart = false;   // "PPMD1" at connection
    bool pausesAroundChecks = false;    // a pause before "PREP" and "CANC"
    bool readsCountersAtStart = false;  // "GLCN" after the configuration
    bool knowsDisplaySettings = false;  // "dset"

    // --- commands only some models know
    bool extendedCommands = false;     // groups, barcodes, "BOTm", "STRN", print modes, ...
    bool cutter = false;               // "CUTR"
    bool partialCut = false;           // "CUTR" takes the partial-cut digit
    bool textDisplay = false;          // "DISP" lines rather than "DISp" numbers
    bool zeroZReport = false;          // "nrep"
    std::string_view periodByNumbers;  // empty: no periodical report
    std::string_view periodByDates;

    static ModelCapabilities Of(int protocolFamily, int modelClass);
};

}  // namespace kv5
