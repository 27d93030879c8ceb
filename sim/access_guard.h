#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "device_model.h"
#include "device_state.h"

namespace kv5sim {

// Where the key stands decides what the register will do: checks and cash at R, the X
// report at X, the Z report at Z, the other reports at X or Z, programming at P, and at O
// nothing but the login and the configuration a host reads right after it. The Korvel-7
// has no key: its working mode stands in for it, mode 2 taking every report. Commands a
// position does not take are refused with the refusal that names the position needed.
class AccessGuard {
public:
    AccessGuard(const DeviceModel& model, const DeviceState& state)
        : model_(model), state_(state) {}

    // The refusal for a command the model knows, or nothing when it may go ahead.
    std::string_view refusal(std::string_view message) const;
    // The key position code the configuration reply carries: the Korvel-7 shows its mode
    // as the key that would do the same.
    std::uint8_t reportedKey() const;

    // 'R', 'X', 'Z', 'P' or 'O' for a key position code, and back.
    static char keyLetter(std::uint8_t code);
    static std::optional<std::uint8_t> keyCode(char letter);

private:
    enum class Need { Connection, Working, Registration, XReport, ZReport, Report, Programming };
    struct Command {
        std::string_view prefix;
        Need need;
    };
    struct Rule {
        Need need;
        std::uint8_t positions;  // key bits that take it
        std::string_view refusal;
    };
    struct Key {
        char letter;
        std::uint8_t code;
    };
    static std::span<const Command> commands();
    static std::span<const Rule> rules();
    static std::span<const Key> keys();
    static Need need(std::string_view message);
    // The key bits the register stands at; the Korvel-7's reports mode stands at X and Z.
    std::uint8_t positions() const;

    const DeviceModel& model_;
    const DeviceState& state_;
};

}  // namespace kv5sim
