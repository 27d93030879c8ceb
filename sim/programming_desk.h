#pragma once

#include <span>
#include <string_view>

#include "desk_context.h"
#include "table_desk.h"

namespace kv5sim {

// Setting the register up: the article mode, which decides the form of fiscal lines and
// forgets the articles when it changes, and the time of day of its clock.
class ProgrammingDesk : public TableDesk<ProgrammingDesk> {
public:
    explicit ProgrammingDesk(const DeskContext& context) : TableDesk(context) {}

private:
    friend class TableDesk<ProgrammingDesk>;

    static std::span<const Command> commands();

    Replies articleMode(std::string_view args);
    Replies time(std::string_view args);
};

}  // namespace kv5sim
