#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_model.h"
#include "fiscal_registers.h"
#include "open_check.h"
#include "print_settings.h"

namespace kv5sim {

// Everything the register keeps across a power cut.
struct DeviceState {
    std::uint8_t keyPosition = kKeyRegistration;
    FiscalRegisters registers{};
    PrintSettings print{};
    CheckExtras extras{};
    std::optional<OpenCheck> check{};
    // The commands taken since the last printed document, in order: carried out again
    // on a fresh register they rebuild the open check and its extras exactly.
    std::vector<std::string> journal{};

    static DeviceState fresh(const DeviceModel& model) {
        DeviceState state;
        state.keyPosition = model.keyPosition;
        state.registers = FiscalRegisters::startingFrom(model.documents);
        return state;
    }

    bool operator==(const DeviceState&) const = default;
};

}  // namespace kv5sim
