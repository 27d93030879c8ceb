#pragma once

#include <ctime>
#include <functional>
#include <string_view>

#include "device_clock.h"
#include "device_model.h"
#include "device_state.h"
#include "tax_table.h"

namespace kv5sim {

// What a desk of commands works on: the register's model and tax table, its state, its
// paper and its clock. Every member refers to something the device owns.
struct DeskContext {
    using Printer = std::function<void(std::string_view text)>;

    const DeviceModel& model;
    const TaxTable& taxes;
    DeviceState& state;
    const Printer& printer;
    DeviceClock& clock;

    void print(std::string_view text) const {
        if (printer) {
            printer(text);
        }
    }
    std::time_t now() const { return clock.now(); }
};

}  // namespace kv5sim
