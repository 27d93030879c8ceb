#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "command_set.h"
#include "desk_context.h"
#include "device_model.h"
#include "device_replies.h"

namespace kv5sim {

// A desk whose commands are a table: each a prefix, the handler that takes what follows
// it, and whether the model has it. The longest prefix the model has wins. Desk lists its
// table in a static commands() this class may call.
template <typename Desk>
class TableDesk : public CommandSet {
public:
    struct Command {
        std::string_view prefix;
        Replies (Desk::*handler)(std::string_view args);
        bool (*available)(const DeviceModel& model);
    };

    std::size_t knows(std::string_view message) const override {
        const Command* command = find(message);
        return command == nullptr ? 0 : command->prefix.size();
    }

    Replies answer(std::string_view message) override {
        const Command* command = find(message);
        if (command == nullptr) {
            return refusalReply(kUnknownToModel);
        }
        return (static_cast<Desk*>(this)->*command->handler)(
            message.substr(command->prefix.size()));
    }

protected:
    explicit TableDesk(const DeskContext& context) : context_(context) {}

    DeskContext context_;

private:
    const Command* find(std::string_view message) const {
        const Command* best = nullptr;
        for (const Command& command : Desk::commands()) {
            if (message.starts_with(command.prefix) && command.available(context_.model) &&
                (best == nullptr || command.prefix.size() > best->prefix.size())) {
                best = &command;
            }
        }
        return best;
    }
};

}  // namespace kv5sim
