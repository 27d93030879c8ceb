// Device modes: the Korvel-7's working mode switch (with its mode passwords), the table mode
// of the first-family devices, the article mode and where on-sale taxes are calculated.

#include "kv5_core.h"

namespace kv5 {

namespace {

constexpr std::size_t kModePasswordLength = 4;

std::string First(const std::string& password) {
    return password.substr(0, kModePasswordLength);
}

}  // namespace

std::int16_t CKV5Core::ActivatePrinterMode(long mode) {
    log_.LogTrace("ActivatePrinterMode(Mode = %d)", static_cast<int>(mode));
    if (!caps_.switchesWorkingModes) {
        return 1;
    }
    std::string command;
    switch (mode) {
        case 0:
            command = "SVSL0";
            break;
        case 2:
            command = "SVSL2" + First(modePasswords_.reports);
            break;
        case 3:
            command = "SVSL3" + First(modePasswords_.programming);
            break;
        default:
            command = "SVSL1" + First(modePasswords_.registration);
            break;
    }
    return SendAndAwaitReady(command);
}

std::int16_t CKV5Core::SetTableMode(std::int16_t tableMode) {
    log_.LogTrace("SetTableMode(TableMode = %d)", tableMode);
    // These devices only work with table mode off.
    if (caps_.tableModeAlwaysOff) {
        tableMode = 0;
    }
    return SendAndAwaitReady(tableMode > 0 ? "TABL1" : "TABL");
}

std::int16_t CKV5Core::SetArticleMode(long articleMode) {
    log_.LogTrace("SetArticleMode(ArticleMode = %ld)", articleMode);
    const std::int16_t result = SendAndAwaitReady("ARMO" + std::to_string(articleMode));
    if (result != 0) {
        // The device is the authority on the mode it took, and the article limit follows it.
        DocumentsCounters counters;
        GetDocumentsInfo(counters);
    }
    return result;
}

std::int16_t CKV5Core::SetTaxesCalcMode(long onTotal) {
    log_.LogTrace("SetTaxesCalcMode(OnTotal = %ld)", onTotal);
    const bool perLine = onTotal <= 0;
    const std::int16_t result = SendAndAwaitReady(perLine ? "PPMD" : "PPMD1");
    if (result != 0) {
        // The closing must reckon on-sale taxes the way the device now does: line by line,
        // or per rate over the whole check.
        taxesPerLine_ = perLine;
    }
    return result;
}

}  // namespace kv5
