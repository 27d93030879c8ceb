#include "soak_port.h"

#include <cstdlib>
#include <stdexcept>

#include "paced_sim.h"

namespace kv5::bench {

SoakPort::SoakPort(int number) : number_(number), sim_(std::vector<std::string>{"--pace"}) {}

bool SoakPort::Start() {
    if (!sim_.WaitReady()) {
        return false;
    }
    try {
        control_ = std::make_unique<kv5sim::test::ControlClient>(sim_.ControlPath());
    } catch (const std::runtime_error&) {
        return false;
    }
    const auto registers = Read();
    if (!registers) {
        return false;
    }
    start_ = *registers;
    return true;
}

std::string SoakPort::Ask(const std::string& line) {
    const std::lock_guard lock(controlMutex_);
    return control_->ask(line);
}

std::optional<SoakPort::Registers> SoakPort::Read() {
    const std::string answer = Ask("registers");
    if (answer.rfind("OK ", 0) != 0) {
        return std::nullopt;
    }
    Registers r;
    struct Slot {
        const char* name;
        std::int64_t Registers::*field;
    };
    static constexpr Slot kSlots[] = {
        {"last_check", &Registers::lastCheck},
        {"last_z_report", &Registers::lastZReport},
        {"checks", &Registers::dayChecks},
        {"sales", &Registers::daySales},
        {"on_sale_taxes", &Registers::dayOnSaleTaxes},
        {"cash", &Registers::cash},
    };
    // "OK checks=…": the first field has a blank before it too.
    for (const Slot& slot : kSlots) {
        const auto value = PacedSim::StatusField(answer, slot.name);
        if (!value) {
            return std::nullopt;
        }
        r.*slot.field = *value;
    }
    return r;
}

bool SoakPort::TurnKey(char position) {
    return Ask(std::string("key ") + position).rfind("OK", 0) == 0;
}

}  // namespace kv5::bench
