#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desk_context.h"
#include "table_desk.h"

namespace kv5sim {

// The read-only queries a host makes of the register: its clock, its cash registers, its
// fiscal registers, and the data of one article. Each reply is a record the host cuts by
// character position, then READY.
class InfoDesk : public TableDesk<InfoDesk> {
public:
    explicit InfoDesk(const DeskContext& context) : TableDesk(context) {}

private:
    friend class TableDesk<InfoDesk>;

    static std::span<const Command> commands();

    Replies clock(std::string_view args);
    Replies cashRegisters(std::string_view args);
    Replies fiscalRegisters(std::string_view args);
    Replies article(std::string_view args);

    static Replies record(std::optional<std::string> text);
};

}  // namespace kv5sim
