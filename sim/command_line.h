#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sim_options.h"

namespace kv5sim {

// Reads korvel-sim's arguments. Options are kept in one table, which also writes the
// option part of --help, so the two cannot drift apart.
class CommandLine {
public:
    // args without the program name. Throws std::invalid_argument for a mistake.
    static SimOptions parse(std::span<const char* const> args);
    static std::string help();

private:
    // An option sets either a text field, from its value, or a flag, taking no value.
    struct Option {
        std::string_view name;
        std::string_view value;
        std::string SimOptions::*field;
        bool SimOptions::*flag;
        std::string_view text;
    };
    static std::span<const Option> options();
    static const Option* find(std::string_view name);
    static std::string optionsHelp();
    static std::string modelsHelp();
};

}  // namespace kv5sim
