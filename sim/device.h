#pragma once

#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cp866.h"
#include "device_model.h"
#include "reply_rule.h"
#include "reply_table.h"

namespace kv5sim {

// What the register says back. It knows a few commands itself; reply rules, from a
// file or set at run time, add commands or override those, the longest matching prefix
// winning and a rule winning a tie. Anything else is refused the way the device refuses
// an unknown command. Messages and replies here are UTF-8.
class Device {
public:
    using Clock = std::function<std::time_t()>;

    static constexpr std::string_view kReady = "READY";
    static constexpr std::string_view kUnknownCommand = "SOFTCOMMAN";

    explicit Device(
        const DeviceModel& model, Clock clock = [] { return std::time(nullptr); });

    std::vector<std::string> answer(std::string_view message);
    std::vector<std::string> answerProbe() const;

    // Throws std::invalid_argument if a text cannot go on the line.
    void setRule(const ReplyRule& rule);
    bool eraseRule(std::string_view prefix) { return rules_.erase(prefix); }

    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    const DeviceModel& model() const { return model_; }

private:
    using Handler = std::vector<std::string> (Device::*)(std::string_view) const;
    struct Builtin {
        std::string_view prefix;
        Handler handler;
    };
    static std::span<const Builtin> builtins();
    static const Builtin* findBuiltin(std::string_view message);

    std::vector<std::string> ready(std::string_view message) const;
    std::vector<std::string> configuration(std::string_view message) const;
    void checkSendable(std::string_view text, std::string_view what);

    DeviceModel model_;
    Clock clock_;
    ReplyTable rules_;
    Cp866 codePage_;
    bool silent_ = false;
    // '1' is registration, the position the register is used in day to day.
    char keyPosition_ = '1';
};

}  // namespace kv5sim
