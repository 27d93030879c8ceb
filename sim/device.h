#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cashier_password.h"
#include "cp866.h"
#include "device_model.h"
#include "reply_rule.h"
#include "reply_table.h"

namespace kv5sim {

// What the register says back. Its model decides which commands it knows itself; reply
// rules, from a file or set at run time, add commands or override those, the longest
// matching prefix winning and a rule winning a tie. Anything else is refused the way the
// device refuses an unknown command. Faults set here make it answer otherwise or not at
// all. Messages and replies here are UTF-8.
class Device {
public:
    using Clock = std::function<std::time_t()>;
    using Replies = std::vector<std::string>;

    static constexpr std::string_view kReady = "READY";
    static constexpr std::string_view kUnknownCommand = "SOFTCOMMAN";
    static constexpr std::string_view kWrongPassword = "SOFTUPAS";
    // One-shot replies waiting at once; a script that queues more has lost count.
    static constexpr std::size_t kMaxNext = 1000;

    // The silent-after-login fault: off; on, waiting for a good login; or tripped by
    // one, when the device answers nothing until the fault is turned off.
    enum class AfterLogin { Off, Armed, Tripped };

    explicit Device(
        const DeviceModel& model, Clock clock = [] { return std::time(nullptr); });

    Replies answer(std::string_view message);
    Replies answerProbe() const;

    // Throws std::invalid_argument if a text cannot go on the line.
    void setRule(const ReplyRule& rule);
    bool eraseRule(std::string_view prefix) { return rules_.erase(prefix); }

    // The next command answered, whatever it is, gets these replies, or none, instead of
    // its own answer, and is not carried out: a login it answers does not log in.
    // Each call queues one more command. Throws std::invalid_argument as setRule does,
    // or when kMaxNext are already waiting.
    void queueNext(Replies replies);
    std::size_t nextQueued() const { return next_.size(); }

    // Throws std::invalid_argument for a password no login could carry.
    void setPassword(std::string_view password);
    bool loggedIn() const { return loggedIn_; }

    // Throws std::invalid_argument if the text cannot go on the line.
    void setProbeReply(std::string_view text);
    const std::string& probeReply() const { return probeReply_; }

    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    void setSilentAfterLogin(bool on) { afterLogin_ = on ? AfterLogin::Armed : AfterLogin::Off; }
    AfterLogin silentAfterLogin() const { return afterLogin_; }

    const DeviceModel& model() const { return model_; }

private:
    using Handler = Replies (Device::*)(std::string_view);
    struct Builtin {
        std::string_view prefix;
        Handler handler;
        // The model must have this command; null for commands every model has.
        bool OptionalCommands::*needs;
    };
    static std::span<const Builtin> builtins();
    const Builtin* findBuiltin(std::string_view message) const;

    bool mute() const { return silent_ || afterLogin_ == AfterLogin::Tripped; }
    Replies answerOwn(std::string_view message);
    Replies ready(std::string_view message);
    Replies login(std::string_view message);
    Replies configuration(std::string_view message);
    Replies taxRates(std::string_view message);
    Replies documents(std::string_view message);
    Replies displaySettings(std::string_view message);
    static Replies dataThenReady(std::string data);
    void checkSendable(std::string_view text, std::string_view what);

    DeviceModel model_;
    Clock clock_;
    ReplyTable rules_;
    Cp866 codePage_;
    CashierPassword password_;
    std::deque<Replies> next_;
    std::string probeReply_{kReady};
    bool silent_ = false;
    AfterLogin afterLogin_ = AfterLogin::Off;
    bool loggedIn_ = false;
    std::uint8_t keyPosition_;
};

}  // namespace kv5sim
