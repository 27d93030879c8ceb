#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "article_record.h"
#include "device_model.h"
#include "display_state.h"
#include "fiscal_registers.h"
#include "open_check.h"
#include "print_settings.h"
#include "text_document.h"
#include "z_report_record.h"

namespace kv5sim {

// The Korvel-7's working modes, chosen by command instead of by a key.
inline constexpr std::uint8_t kModeOff = 0;
inline constexpr std::uint8_t kModeRegistration = 1;
inline constexpr std::uint8_t kModeReports = 2;
inline constexpr std::uint8_t kModeProgramming = 3;

// Everything the register keeps across a power cut.
struct DeviceState {
    std::uint8_t keyPosition = kKeyRegistration;
    // The Korvel-7's working mode; other models have the key instead.
    std::uint8_t mode = kModeRegistration;
    // How far the register's clock is from the simulator's, in seconds.
    std::int64_t clockOffset = 0;
    char articleMode = '0';
    FiscalRegisters registers{};
    // The Z reports made here, oldest first.
    std::vector<ZReportRecord> zReports{};
    ArticleTable articles{};
    PrintSettings print{};
    DisplayState display{};
    // The last check as it was printed, for a copy.
    std::string lastCheck{};
    CheckExtras extras{};
    std::optional<OpenCheck> check{};
    std::optional<TextDocument> document{};
    // The commands taken since the last printed document, in order: carried out again
    // on a fresh register they rebuild the open check or text document and the extras
    // exactly.
    std::vector<std::string> journal{};

    static DeviceState fresh(const DeviceModel& model) {
        DeviceState state;
        state.keyPosition = model.keyPosition;
        state.articleMode = model.documents.articleMode;
        state.registers = FiscalRegisters::startingFrom(model.documents);
        return state;
    }

    // A check or a text document is being filled: no other document can start.
    bool busy() const { return check.has_value() || document.has_value(); }

    bool operator==(const DeviceState&) const = default;
};

}  // namespace kv5sim
