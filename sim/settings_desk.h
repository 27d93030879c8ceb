#pragma once

#include <span>
#include <string_view>

#include "command_set.h"
#include "device_model.h"
#include "device_state.h"

namespace kv5sim {

// The commands that set how checks are printed: head and bottom lines, the department
// alias and currency, and the print and tax modes. The register checks each argument's
// form; it keeps what later checks print and only acknowledges the rest.
class SettingsDesk : public CommandSet {
public:
    SettingsDesk(const DeviceModel& model, DeviceState& state) : model_(model), state_(state) {}

    std::size_t knows(std::string_view message) const override;
    Replies answer(std::string_view message) override;

private:
    struct Setting;
    using Handler = bool (SettingsDesk::*)(const Setting& setting, std::string_view args);
    struct Setting {
        std::string_view prefix;
        Handler handler;
        // The model must have these commands; null for commands every model has.
        bool OptionalCommands::*needs;
        // For choice: the arguments the command may carry.
        std::span<const std::string_view> choices;
        // Refused while a check is open.
        bool outsideCheck;
    };
    static std::span<const Setting> settings();
    const Setting* find(std::string_view message) const;

    // Each returns false for an argument the register does not take.
    bool choice(const Setting& setting, std::string_view args);
    bool departmentAlias(const Setting& setting, std::string_view args);
    bool headLine(const Setting& setting, std::string_view args);
    bool bottomLine(const Setting& setting, std::string_view args);
    bool numberedBottomLine(const Setting& setting, std::string_view args);
    bool currency(const Setting& setting, std::string_view args);
    bool taxMode(const Setting& setting, std::string_view args);
    bool integer(const Setting& setting, std::string_view args);
    bool goodsGroup(const Setting& setting, std::string_view args);
    bool totalsNames(const Setting& setting, std::string_view args);
    bool taxPair(const Setting& setting, std::string_view args);

    const DeviceModel& model_;
    DeviceState& state_;
};

}  // namespace kv5sim
