#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "desk_context.h"
#include "table_desk.h"

namespace kv5sim {

// Documents of the cash desk outside a check: cash put into the drawer or taken out of
// it, the null check, and a copy of the last check. None is printed while a check or a
// text document is being filled.
class CashDesk : public TableDesk<CashDesk> {
public:
    explicit CashDesk(const DeskContext& context) : TableDesk(context) {}

private:
    friend class TableDesk<CashDesk>;

    static std::span<const Command> commands();

    Replies moveCash(std::string_view args);
    Replies nullCheck(std::string_view args);
    Replies copy(std::string_view args);

    static std::int64_t amount(std::string_view field);
};

}  // namespace kv5sim
