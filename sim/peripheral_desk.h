#pragma once

#include <span>
#include <string>
#include <string_view>

#include "desk_context.h"
#include "table_desk.h"

namespace kv5sim {

// The register's devices beside the printer: the cash drawer, the cutter and beeper, the
// paper feed, the customer display (text or numeric, by model) and the external display.
// Each is noted on the tape as it acts; the displays also keep what they show.
class PeripheralDesk : public TableDesk<PeripheralDesk> {
public:
    explicit PeripheralDesk(const DeskContext& context) : TableDesk(context) {}

private:
    friend class TableDesk<PeripheralDesk>;

    static std::span<const Command> commands();

    Replies openDrawer(std::string_view args);
    Replies cut(std::string_view args);
    Replies feed(std::string_view args);
    Replies textDisplay(std::string_view args);
    Replies numericDisplay(std::string_view args);
    Replies externalDisplay(std::string_view args);

    Replies showCustomer();
    void note(std::string_view text) const;
};

}  // namespace kv5sim
