#include "command_line.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kv5sim {
namespace {

constexpr std::size_t kHelpColumn = 26;

constexpr std::string_view kUsage =
    "Usage: korvel-sim --link PATH [--model M] [--replies FILE] [--control SOCKET_PATH]\n"
    "                  [--log FILE] [--password PW] [--only-speed BAUD]\n"
    "                  [--probe-reply TEXT] [--silent-after-login]\n"
    "                  [--tape FILE] [--state FILE]\n"
    "\n"
    "Plays a Korvel fiscal cash register on a pseudo-terminal, for the KV5 manager, its\n"
    "tests and benchmarks. The host opens PATH as the register's serial port.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kModelsHead =
    "\n"
    "Models (--model takes the name, or classN for the model class a host detects):\n";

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
    "Commands the device knows itself (money in kopecks):\n"
    "    UPAS<password:10><name>  login: READY if the blank-padded field of ten\n"
    "                             characters is the password, else SOFTUPAS\n"
    "    CONF, CONf               the configuration record, with the simulator's date\n"
    "                             and time, then READY; the key position is its bit\n"
    "                             (1 R, 2 X, 4 Z, 8 P) after CONF, its digit after CONf\n"
    "    CNAL                     the eight tax rates, then READY\n"
    "    GLCN                     the document counters, then READY; the last check\n"
    "                             and document numbers move on with each one printed\n"
    "    dset                     display settings, then READY (classes 8 and 9)\n"
    "    SVSL                     READY (class 7)\n"
    "  A check:\n"
    "    PREP<department>         open a check (15 characters on family 1, else 2)\n"
    "    FISC, BFIS               a sale or return line in the short form; or, on a\n"
    "                             model with long article numbers (article mode 2)\n"
    "                             outside classes 5, 6, 8 and 9, in the long form\n"
    "    FICD, BFCD               the long form with nine-digit articles, on classes\n"
    "                             5, 6, 8 and 9 with article mode 2 (here KV-610),\n"
    "                             which take no FISC or BFIS\n"
    "                             A line is answered FISC<the taxes it adds on top>\n"
    "                             and READY; its sum must be price x quantity\n"
    "                             (divisible: in thousandths, rounded half up), else\n"
    "                             SOFTCHECK.\n"
    "      short form: name:12 sum:9 price:9 quantity:5 kind (1 piece, 0 divisible)\n"
    "        0, then 8 tax blocks of 6: rate J's letter (А..З), its type and four\n"
    "        rate digits as programmed, or 000000; article:4 (up to 9999; above, a\n"
    "        letter A..K for the thousands from 10, and three digits)\n"
    "      long form: name:24 sum:9 price:9 quantity:6 kind 0, two tax letters ('0'\n"
    "        for none), article:4, or article:9 for FICD and BFCD\n"
    "      then, in both: optionally '-' discount or '+' markup, name:13, amount:9\n"
    "        (or 23 zeros for none), then on family 1 the rest of the goods name\n"
    "    FINF<name>               the long name of the next line\n"
    "    TEXT<below><journal><double><text>\n"
    "                             a free text line printed with the next check\n"
    "    CTXT                     forget the free text lines\n"
    "    BCHN<numbers>            the checks a return check returns goods from\n"
    "    STRN                     cancel the last line of the check (classes 8, 9)\n"
    "    PCOD<below><journal>0<barcode:4-17>\n"
    "                             a barcode printed with the check (classes 8, 9)\n"
    "    COMP<sales:10><returns:10><packing:10><cheque:10><credit:10><cash:10>\n"
    "                             close: the sums must agree with the register's and\n"
    "                             the payment cover the amount due, unless all six\n"
    "                             are zero (paid in cash, exactly); answered COMP and\n"
    "                             nine fields of 10 (check number, amount due, taxes\n"
    "                             on top, included, profit, returns, their three\n"
    "                             taxes), then READY\n"
    "    CANC                     cancel the open check, if any\n"
    "  Settings, READY when the model has them:\n"
    "    DEPT, HEAD, BOTM, SENC, PPOD, DSTR, TMOD, PPMD on every model; TABL on\n"
    "    family 1 from class 3; BOTm, STFL, NPDI, NCDC, GRBG, GREN, ZDNM, NLPR on\n"
    "    classes 8 and 9. HEAD, BOTM, BOTm, DEPT and SENC are printed on later checks.\n"
    "Refusals: SOFTCOMMAN for a command the model lacks; SOFTPROTOC out of order (a\n"
    "line, FINF, STRN or COMP with no check open, PREP or TMOD with one); SOFTPARAM\n"
    "for a field of the wrong form or width or a tax rate not programmed; SOFTCHECK\n"
    "for sums that disagree or a short payment; SOFTBADDISC for a discount above the\n"
    "line sum. A refused command changes nothing.\n"
    "\n"
    "Tape: each check is printed when it is closed or cancelled, as UTF-8 text:\n"
    "head line, owner, serial and fiscal numbers, department, the lines with their\n"
    "long names, discounts and cancellations, free texts, the sum, the taxes by\n"
    "rate, the payments and change, the check number, date and time, bottom lines.\n"
    "\n"
    "State file: the fiscal registers, key position, print settings and the open\n"
    "check, rewritten (to FILE.tmp, then renamed) after every command that changes\n"
    "them, and read at start. Tab-separated text; the open check is kept as the\n"
    "commands that built it. A file that cannot be read back, or was written for\n"
    "another model, stops start-up; it is never overwritten.\n"
    "\n"
    "Replies file: UTF-8, one rule a line; '#' starts a comment line; blank lines are\n"
    "skipped.\n"
    "    PREFIX = REPLY1 | REPLY2 ...\n"
    "A message starting with PREFIX is answered with each REPLY as its own frame, in\n"
    "order; the longest matching PREFIX wins, and a rule wins over a command the device\n"
    "knows when its PREFIX is at least as long. Nothing after '=' means no answer at\n"
    "all. Blanks around PREFIX and each REPLY are dropped; a REPLY wholly in double\n"
    "quotes is taken as it is (\"\" is an empty message), and '|' between quotes does not\n"
    "split. Texts must fit code page 866; the Ukrainian І and і go out as Latin I and i.\n"
    "A bad line, or the same PREFIX twice, stops start-up with its line number.\n"
    "\n"
    "Faults, set by the options above at start and by control commands at run time:\n"
    "  - only at one speed: the device answers nothing, the probe included, unless the\n"
    "    host has set the line to that speed (both directions);\n"
    "  - probe reply: the probe gets TEXT (HARDPAPER, SHUTDOWN ...) instead of READY;\n"
    "  - silent after login: once a login succeeds, the device answers nothing, the\n"
    "    probe included, until the fault is turned off;\n"
    "  - next: the next command, whatever it is, gets the given replies, or none,\n"
    "    instead of its own answer and is not carried out; each 'next' queues one more\n"
    "    command. The probe does not take one, and neither does a command the device\n"
    "    does not hear (silent, or the wrong speed).\n"
    "\n"
    "Control socket: a Unix stream socket taking one command a line, of at most 4096\n"
    "bytes; each line gets one answer line, \"OK ...\" or \"ERR <reason>\". Up to 16\n"
    "clients may be connected at once.\n"
    "    reply PREFIX = R1 | R2   add or replace a rule, as in the replies file\n"
    "    unreply PREFIX           remove a rule\n"
    "    next [R1 | R2 ...]       one-shot replies for the next command; none: no answer\n"
    "    silent on|off            stop or resume answering anything, probes too\n"
    "    silent-after-login on|off\n"
    "                             go silent after the next good login; off answers again\n"
    "    speed BAUD|any           answer only at the line speed BAUD, or at any\n"
    "    probe-reply TEXT|ready   what the probe gets; ready restores READY\n"
    "    status                   OK received=N bad=N sent=N probes=N junk=N\n"
    "                             silent=on|off model=M class=N check=open|closed\n"
    "                             speed=BAUD|unknown only-speed=BAUD|any login=yes|no\n"
    "                             silent-after-login=off|armed|tripped next=N\n"
    "                             probe-reply=TEXT (good frames received, bad frames,\n"
    "                             frames sent, probes, junk bytes, the line's speed,\n"
    "                             one-shot replies waiting)\n"
    "    registers                OK checks=N last_check=N last_document=N cash=N\n"
    "                             check_open=yes|no sales=N returns=N\n"
    "                             on_sale_taxes=N included_taxes=N profit_taxes=N\n"
    "                             return_on_sale_taxes=N return_included_taxes=N\n"
    "                             return_profit_taxes=N, then for each programmed\n"
    "                             rate J: sales_J=N returns_J=N and its tax,\n"
    "                             included_tax_J, on_sale_tax_J or profit_tax_J,\n"
    "                             with its return_ twin (the day's fiscal registers)\n"
    "    send TEXT                send TEXT, the rest of the line, as a frame now\n"
    "    ping                     OK pong\n"
    "    help                     list the commands\n"
    "\n"
    "Log: one line per event, time-stamped: RX <text>, TX <text>, PROBE,\n"
    "NOT HEARD <why>, BAD FRAME <reason>: <hex>, JUNK <hex>, NOT SENT <text>: <reason>,\n"
    "CONTROL <command> -> <answer>, NOT PRINTED <why> (the tape), STATE NOT SAVED\n"
    "<why>, START, SIGNAL <number> and STOP. Texts are shown in UTF-8, control\n"
    "characters as \\xNN. The password of a login (UPAS) and of a mode switch (SVSL)\n"
    "is shown as asterisks, in bad frames too.\n"
    "\n"
    "Exit status: 0 when stopped by a signal, 1 if the simulator cannot start or fails,\n"
    "2 for a mistake on the command line.\n";

std::string helpLine(std::string head, std::string_view text) {
    head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
    std::string body(text);
    for (auto at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1)) {
        body.insert(at + 1, std::string(kHelpColumn, ' '));
    }
    return head + body + "\n";
}

}  // namespace

std::span<const CommandLine::Option> CommandLine::options() {
    static constexpr std::array kOptions{
        Option{"--link", "PATH", &SimOptions::link, nullptr,
               "symbolic link to make to the pseudo-terminal\n"
               "(required); a stale link there is replaced, any\n"
               "other file is refused"},
        Option{"--model", "M", &SimOptions::model, nullptr, "the model to play (default KV-620)"},
        Option{"--replies", "FILE", &SimOptions::replies, nullptr, "reply rules to load at start"},
        Option{"--control", "SOCKET_PATH", &SimOptions::control, nullptr,
               "listen for control commands on this Unix socket"},
        Option{"--log", "FILE", &SimOptions::log, nullptr,
               "append the log to FILE (default stderr)"},
        Option{"--password", "PW", &SimOptions::password, nullptr,
               "the cashier password, at most 10 characters\n"
               "(default 0000000000)"},
        Option{"--only-speed", "BAUD", &SimOptions::onlySpeed, nullptr,
               "answer only while the line runs at BAUD"},
        Option{"--probe-reply", "TEXT", &SimOptions::probeReply, nullptr,
               "answer the probe with TEXT instead of READY"},
        Option{"--silent-after-login", "", nullptr, &SimOptions::silentAfterLogin,
               "answer nothing after the first good login"},
        Option{"--tape", "FILE", &SimOptions::tape, nullptr,
               "append every printed document to FILE, or to\n"
               "standard output for -; default: print nowhere"},
        Option{"--state", "FILE", &SimOptions::state, nullptr,
               "keep the registers and the open check in FILE\n"
               "across runs; default: in memory only"},
        Option{"--help", "", nullptr, &SimOptions::help, "show this help and exit"},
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
        if (option->flag != nullptr) {
            if (equals != std::string_view::npos) {
                throw std::invalid_argument(std::string(name) + " takes no value");
            }
            result.*option->flag = true;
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
    return std::string(kUsage) + optionsHelp() + modelsHelp() + std::string(kDetails);
}

std::string CommandLine::optionsHelp() {
    std::string text;
    for (const Option& option : options()) {
        std::string head = "  " + std::string(option.name);
        head += option.value.empty() ? "" : " " + std::string(option.value);
        text += helpLine(head, option.text);
    }
    return text;
}

std::string CommandLine::modelsHelp() {
    std::string text(kModelsHead);
    for (const DeviceModel& model : ModelCatalog::all()) {
        const std::string kind = "class " + std::to_string(model.modelClass) + ", family " +
                                 std::to_string(model.family) + ": ";
        text += helpLine("  " + std::string(model.name), kind + std::string(model.description));
    }
    return text;
}

}  // namespace kv5sim
