#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "check_account.h"
#include "check_printer.h"
#include "check_totals.h"
#include "command_set.h"
#include "device_model.h"
#include "device_state.h"
#include "fiscal_line_parser.h"
#include "payment.h"
#include "tax_table.h"

namespace kv5sim {

// The commands of a check: opening it, its fiscal lines and what is printed with them,
// closing it with the payment, or cancelling it. Every command is checked the way the
// register checks it, and refused the way it refuses; a refused command changes nothing.
// Commands taken between two documents are kept in the state's journal. Opening a check
// opens the day; once the day has been open more than 24 hours, opening, fiscal lines and
// closing are carried out with a warning ahead of READY.
class CheckDesk : public CommandSet {
public:
    using Printer = std::function<void(std::string_view text)>;
    using Clock = std::function<std::time_t()>;

    // The desk keeps references to everything it is given.
    CheckDesk(const DeviceModel& model, const TaxTable& taxes, DeviceState& state,
              const Printer& printer, const Clock& clock);

    std::size_t knows(std::string_view message) const override;
    Replies answer(std::string_view message) override;

private:
    enum class Need { Every, ExtendedCheck, LineForm };
    using Handler = Replies (CheckDesk::*)(std::string_view args);
    struct Command {
        std::string_view prefix;
        Handler handler;
        Need need;
        // Kept in the journal when taken.
        bool journaled;
        // Warned of a day open too long.
        bool registers;
    };
    static std::span<const Command> commands();
    const Command* find(std::string_view message) const;
    bool available(const Command& command) const;

    Replies open(std::string_view message);
    Replies line(std::string_view message);
    Replies longName(std::string_view message);
    Replies freeText(std::string_view message);
    Replies clearTexts(std::string_view message);
    Replies returnNumbers(std::string_view message);
    Replies storno(std::string_view message);
    Replies barcode(std::string_view message);
    Replies close(std::string_view message);
    Replies cancel(std::string_view message);

    FiscalLineParser parser() const;
    CheckAccount account() const;
    CheckTotals totals() const;
    static std::optional<std::string> closingReply(std::uint32_t number, const CheckTotals& totals);
    CheckPrinter::Page page() const;
    void print(const std::string& text) const;
    void endDocument();

    const DeviceModel& model_;
    const TaxTable& taxes_;
    DeviceState& state_;
    const Printer& printer_;
    const Clock& clock_;
};

}  // namespace kv5sim
