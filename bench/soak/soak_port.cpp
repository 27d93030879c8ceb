/*
 * Runs one paced simulator and keeps what the tills on its port were told, along with their lock
 * hand-overs. Start must succeed before Read or TurnKey, because it makes the control connection
 * both go through. A holder that was killed or left is parked in gone_ until the next Granted
 * measures the hand-over, or Finish drops it. One mutex serialises control requests; the other
 * guards the tally and the parked holder.
 */
#include "soak_port.h"

#include <algorithm>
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
    // Baseline for later readings, taken before Start reports success.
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
            // One missing field voids the whole reading, so a partly filled Registers is never
            // returned.
            return std::nullopt;
        }
        r.*slot.field = *value;
    }
    return r;
}

SoakPort::Tally SoakPort::Told() const {
    const std::lock_guard lock(tallyMutex_);
    return told_;
}

void SoakPort::HolderKilled(LockLedger::Hold hold) {
    const std::lock_guard lock(tallyMutex_);
    // Not entered in the ledger yet: the release time is only settled by the next Granted or by
    // Finish.
    gone_ = std::move(hold);
    goneKilled_ = true;
}

void SoakPort::HolderLeft(LockLedger::Hold hold) {
    const std::lock_guard lock(tallyMutex_);
    // Must precede the move below, which empties hold.
    ledger_.Held(hold);
    gone_ = std::move(hold);
    goneKilled_ = false;
}

bool SoakPort::Granted(Time asked, Time granted) {
    const std::lock_guard lock(tallyMutex_);
    if (!gone_) {
        return false;
    }
    // Counted from the holder's going, or from the ask when nobody was waiting then.
    const auto handOver = std::chrono::duration_cast<std::chrono::milliseconds>(
        granted - std::max(asked, gone_->givingUp));
    // With the holder gone at 10.0 s, an ask at 9.2 granted at 10.1 counts 100 ms; an ask at 12.0
    // granted at 12.1 also counts 100 ms.
    auto& longest = goneKilled_ ? handOverAfterKill_ : handOverAfterLeaving_;
    longest = std::max(longest, handOver);
    if (goneKilled_) {
        gone_->released = granted;
        ledger_.Held(*gone_);
    }
    // Cleared so that one departure is measured once; the following grant returns false.
    gone_.reset();
    return true;
}

void SoakPort::Finish(Time end) {
    const std::lock_guard lock(tallyMutex_);
    // A holder that left is already in the ledger through HolderLeft, so only a killed one is
    // entered here.
    if (gone_ && goneKilled_) {
        gone_->released = end;
        ledger_.Held(*gone_);
    }
    gone_.reset();
}

std::chrono::milliseconds SoakPort::LongestHandOverAfterKill() const {
    const std::lock_guard lock(tallyMutex_);
    return handOverAfterKill_;
}

std::chrono::milliseconds SoakPort::LongestHandOverAfterLeaving() const {
    const std::lock_guard lock(tallyMutex_);
    return handOverAfterLeaving_;
}

std::size_t SoakPort::CancelsHeard() const {
    return sim_.HeardStartingWith("CANC").size();
}

bool SoakPort::TurnKey(char position) {
    return Ask(std::string("key ") + position).rfind("OK", 0) == 0;
}

}  // namespace kv5::bench
