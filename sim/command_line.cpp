#include "command_line.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kv5sim {
namespace {

constexpr std::size_t kHelpColumn = 26;

constexpr std::string_view kUsage =
    "Usage: korvel-sim --link PATH [--model M] [--replies FILE] [--control SOCKET_PATH]\n"
    "                  [--log FILE]\n"
    "\n"
    "Plays a Korvel fiscal cash register on a pseudo-terminal, for the KV5 manager, its\n"
    "tests and benchmarks. The host opens PATH as the register's serial port.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kDetails =
    "\n"
    "Start-up: the simulator opens a pseudo-terminal, starts listening on the control\n"
    "socket, and only then links PATH to the pseudo-terminal, so PATH appearing means it\n"
    "is ready. SIGTERM or SIGINT stop it; it removes PATH and the socket and exits 0.\n"
    "The host may close and reopen PATH at any time.\n"
    "\n"
    "The line: frames FD <message> <length> FE 00 <check>, messages in code page 866,\n"
    "and the bare probe byte 0x55, answered READY. Every frame is checked: a wrong\n"
    "length byte, a missing 00, a wrong check byte, or more than 1100 bytes without FE\n"
    "make a bad frame, which is logged and counted but never answered. Bytes outside\n"
    "frames are logged as junk.\n"
    "\n"
    "Replies file: UTF-8, one rule a line; '#' starts a comment line; blank lines are\n"
    "skipped.\n"
    "    PREFIX = REPLY1 | REPLY2 ...\n"
    "A message starting with PREFIX is answered with each REPLY as its own frame, in\n"
    "order; the longest matching PREFIX wins. Nothing after '=' means no answer at all.\n"
    "Blanks around PREFIX and each REPLY are dropped; a REPLY wholly in double quotes is\n"
    "taken as it is (\"\" is an empty message), and '|' between quotes does not split.\n"
    "Texts must fit code page 866; the Ukrainian І and і go out as Latin I and i.\n"
    "A bad line, or the same PREFIX twice, stops start-up with its line number.\n"
    "Built in, unless a rule with as long a PREFIX overrides them: UPAS answers READY;\n"
    "CONF answers the model's configuration, with the simulator's date and time, then\n"
    "READY. Any other command is refused with SOFTCOMMAN.\n"
    "\n"
    "Control socket: a Unix stream socket taking one command a line, of at most 4096\n"
    "bytes; each line gets one answer line, \"OK ...\" or \"ERR <reason>\". Up to 16\n"
    "clients may be connected at once.\n"
    "    reply PREFIX = R1 | R2   add or replace a rule, as in the replies file\n"
    "    unreply PREFIX           remove a rule\n"
    "    silent on|off            stop or resume answering anything, probes too\n"
    "    status                   OK received=N bad=N sent=N probes=N junk=N\n"
    "                             silent=on|off model=M (good frames received, bad\n"
    "                             frames, frames sent, probes, junk bytes)\n"
    "    send TEXT                send TEXT, the rest of the line, as a frame now\n"
    "    ping                     OK pong\n"
    "    help                     list the commands\n"
    "\n"
    "Log: one line per event, time-stamped: RX <text>, TX <text>, PROBE,\n"
    "BAD FRAME <reason>: <hex>, JUNK <hex>, NOT SENT <text>: <reason>,\n"
    "CONTROL <command> -> <answer>, START, SIGNAL <number> and STOP. Texts are shown\n"
    "in UTF-8, control characters as \\xNN.\n"
    "\n"
    "Exit status: 0 when stopped by a signal, 1 if the simulator cannot start or fails,\n"
    "2 for a mistake on the command line.\n";

}  // namespace

std::span<const CommandLine::Option> CommandLine::options() {
    static constexpr std::array kOptions{
        Option{"--link", "PATH", &SimOptions::link,
               "symbolic link to make to the pseudo-terminal\n"
               "(required); a stale link there is replaced, any\n"
               "other file is refused"},
        Option{"--model", "M", &SimOptions::model, "the model to play (default KV5)"},
        Option{"--replies", "FILE", &SimOptions::replies, "reply rules to load at start"},
        Option{"--control", "SOCKET_PATH", &SimOptions::control,
               "listen for control commands on this Unix socket"},
        Option{"--log", "FILE", &SimOptions::log, "append the log to FILE (default stderr)"},
        Option{"--help", "", nullptr, "show this help and exit"},
    };
    return kOptions;
}

const CommandLine::Option* CommandLine::find(std::string_view name) {
    for (const Option& option : options()) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

SimOptions CommandLine::parse(std::span<const char* const> args) {
    SimOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const Option* option = name == "-h" ? find("--help") : find(name);
        if (option == nullptr) {
            throw std::invalid_argument("unknown argument '" + std::string(arg) + "'");
        }
        if (option->field == nullptr) {
            if (equals != std::string_view::npos) {
                throw std::invalid_argument(std::string(name) + " takes no value");
            }
            result.help = true;
            continue;
        }
        if (equals != std::string_view::npos) {
            result.*option->field = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !std::string_view(args[i + 1]).starts_with("--")) {
            result.*option->field = args[++i];
        } else {
            throw std::invalid_argument(std::string(name) + " needs a value");
        }
    }
    if (!result.help && result.link.empty()) {
        throw std::invalid_argument("--link PATH is required");
    }
    return result;
}

std::string CommandLine::help() {
    std::string text(kUsage);
    for (const Option& option : options()) {
        std::string head = "  " + std::string(option.name);
        head += option.value.empty() ? "" : " " + std::string(option.value);
        head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
        std::string body(option.text);
        for (auto at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1)) {
            body.insert(at + 1, std::string(kHelpColumn, ' '));
        }
        text += head + body + "\n";
    }
    text += "\nModels:\n";
    for (const DeviceModel& model : ModelCatalog::all()) {
        std::string head = "  " + std::string(model.name);
        head.resize(kHelpColumn, ' ');
        text += head + std::string(model.description) + "\n";
    }
    return text + std::string(kDetails);
}

}  // namespace kv5sim
