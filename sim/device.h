#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cash_desk.h"
#include "cashier_password.h"
#include "check_desk.h"
#include "cp866.h"
#include "desk_context.h"
#include "device_clock.h"
#include "device_model.h"
#include "device_replies.h"
#include "device_state.h"
#include "info_desk.h"
#include "mode_passwords.h"
#include "peripheral_desk.h"
#include "programming_desk.h"
#include "reply_rule.h"
#include "reply_table.h"
#include "report_desk.h"
#include "settings_desk.h"
#include "tax_table.h"
#include "text_document_desk.h"

namespace kv5sim {

// What the register says back. Its model decides which commands it knows itself: its
// identity, counters and working mode here, checks, settings, reports, queries, cash,
// text documents, peripherals and programming in their desks. A command it knows is
// carried out only where its key (or the Korvel-7's mode) stands right for it. Reply
// rules, from a file or set at run time, add commands or override those, the longest
// matching prefix winning and a rule winning a tie. Anything else is refused the way the
// device refuses an unknown command. Faults set here make it answer otherwise or not at
// all. Messages and replies here are UTF-8.
//
// Its state (fiscal registers, open check, print settings, key, clock, ...) changes only
// through the commands it carries out and the few controls below; whoever keeps it is
// told after each change.
class Device {
public:
    using Clock = std::function<std::time_t()>;
    using Replies = std::vector<std::string>;
    using Printer = CheckDesk::Printer;
    using StateSink = std::function<void(const DeviceState& state)>;

    static constexpr std::string_view kReady = kReadyReply;
    static constexpr std::string_view kUnknownCommand = kUnknownToModel;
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
    // The next command answered with its own answer (the next one starting with the
    // prefix, when one is given) is carried out, but the READY that ends its answer is lost
    // on the way, as a line that drops a frame loses it. Each call drops one more command's
    // READY, in the order given; a one-shot reply from queueNext does not take one.
    void dropNextReady(std::string prefix = {}) { readyDrops_.push_back(std::move(prefix)); }
    std::size_t readyDropsQueued() const { return readyDrops_.size(); }

    // Throws std::invalid_argument for a password no login could carry.
    void setPassword(std::string_view password);
    // Throws std::invalid_argument for a password no mode switch could carry.
    void setModePasswords(const ModePasswords& passwords);

    // Turns the key to 'R', 'X', 'Z', 'P' or 'O'. Throws std::invalid_argument for another
    // letter, or for the Korvel-7, which has no key.
    void turnKey(char position);
    std::time_t now() const { return clock_.now(); }
    void setClock(std::time_t when);
    void advanceClock(std::int64_t seconds);
    bool loggedIn() const { return loggedIn_; }

    // Throws std::invalid_argument if the text cannot go on the line.
    void setProbeReply(std::string_view text);
    const std::string& probeReply() const { return probeReply_; }

    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    void setSilentAfterLogin(bool on) { afterLogin_ = on ? AfterLogin::Armed : AfterLogin::Off; }
    AfterLogin silentAfterLogin() const { return afterLogin_; }

    const DeviceModel& model() const { return model_; }
    const TaxTable& taxes() const { return taxes_; }
    const DeviceState& state() const { return state_; }
    bool checkOpen() const { return state_.check.has_value(); }

    // Where printed documents go; nowhere until set.
    void setPrinter(Printer printer) { printer_ = std::move(printer); }
    // Called with the new state after every command that changed it.
    void setStateSink(StateSink sink) { sink_ = std::move(sink); }
    // Takes a kept state as the register's own, carrying its journal out again to rebuild
    // the open check. Throws std::runtime_error if the journal does not rebuild it.
    void restore(const DeviceState& kept);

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
    // Who of the device and its desks knows a message best, and by how long a prefix.
    struct Choice {
        const Builtin* builtin = nullptr;
        CommandSet* desk = nullptr;
        std::size_t length = 0;
    };
    Choice choose(std::string_view message);
    // What the register itself makes of a message, reply rules aside.
    Replies carryOut(std::string_view message);
    void persist();

    bool mute() const { return silent_ || afterLogin_ == AfterLogin::Tripped; }
    Replies answerOwn(std::string_view message);
    Replies modeSwitch(std::string_view message);
    Replies login(std::string_view message);
    Replies configuration(std::string_view message);
    Replies taxRates(std::string_view message);
    Replies documents(std::string_view message);
    Replies displaySettings(std::string_view message);
    void checkSendable(std::string_view text, std::string_view what);

    DeviceModel model_;
    ReplyTable rules_;
    Cp866 codePage_;
    CashierPassword password_;
    ModePasswords modePasswords_;
    std::deque<Replies> next_;
    std::deque<std::string> readyDrops_;
    std::string probeReply_{kReady};
    bool silent_ = false;
    AfterLogin afterLogin_ = AfterLogin::Off;
    bool loggedIn_ = false;
    TaxTable taxes_;
    DeviceState state_;
    DeviceState kept_;
    DeviceClock clock_;
    Clock now_;
    Printer printer_;
    StateSink sink_;
    DeskContext context_;
    CheckDesk checks_;
    SettingsDesk settings_;
    ReportDesk reports_;
    InfoDesk info_;
    CashDesk cash_;
    TextDocumentDesk documents_;
    PeripheralDesk peripherals_;
    ProgrammingDesk programming_;
};

}  // namespace kv5sim
