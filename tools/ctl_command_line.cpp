/*
 * Turns kv5ctl's arguments into CtlOptions and prints its help. Parse walks the arguments, and
 * ParseOne looks each one up in the option table, finds its value and hands it to the setter
 * stored there. Setters check one value by itself; CheckPort runs after the last argument and
 * judges how host, device, port and legacy fit together. A failure returns false with a message in
 * error, and options set before it keep their new values. The help joins fixed text with lists
 * made from the operation tables.
 */
#include "ctl_command_line.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>

#include "legacy_target.h"
#include "operation_table.h"
#include "remote_target.h"
#include "script_args.h"

namespace kv5::ctl {

namespace {

// Parses into 64 bits and checks the range before narrowing, so min and max must themselves fit an
// int. On failure the target keeps its value: "--show-status 2" gives "--show-status takes a
// number from 0 to 1, not '2'".
bool SetNumber(std::string_view option, std::string_view value, std::int64_t min, std::int64_t max,
               int& target, std::string& error) {
    std::int64_t n = 0;
    if (!ScriptArgs::ParseInteger(value, n) || n < min || n > max) {
        error = std::string(option) + " takes a number from " + std::to_string(min) + " to " +
                std::to_string(max) + ", not '" + std::string(value) + "'";
        return false;
    }
    target = static_cast<int>(n);
    return true;
}

// Reads into a local int first, so the target changes only when the value was 0 or 1.
bool SetSwitch(std::string_view option, std::string_view value, bool& target, std::string& error) {
    int n = 0;
    if (!SetNumber(option, value, 0, 1, n, error)) {
        return false;
    }
    target = n != 0;
    return true;
}

// An empty path is refused here because CheckPort takes an empty device to mean that none was
// given; "--device=" would otherwise get a misleading message. Whether the path exists is not
// checked.
bool SetPath(std::string_view option, std::string_view value, std::string& target,
             std::string& error) {
    if (value.empty()) {
        error = std::string(option) + " takes a path";
        return false;
    }
    target = value;
    return true;
}

bool SetDevice(std::string_view value, CtlOptions& o, std::string& error) {
    return SetPath("--device", value, o.device, error);
}

// The range starts at 1 because CheckPort reads port 0 as "no port given".
bool SetPort(std::string_view value, CtlOptions& o, std::string& error) {
    return SetNumber("--port", value, 1, CtlCommandLine::kMaxPort, o.port, error);
}

// Keeps the address as typed and refuses only an empty one, which CheckPort would take for no host
// at all.
bool SetHost(std::string_view value, CtlOptions& o, std::string& error) {
    if (value.empty()) {
        error = "--host takes a host name, HOST:PORT, or a ws:// or wss:// address";
        return false;
    }
    o.host = value;
    return true;
}

// The value is unnamed because ParseOne passes an empty one to options that take none. The
// parameters remain so that the function fits the table's common setter type.
bool SetLegacy(std::string_view, CtlOptions& o, std::string&) {
    o.legacy = true;
    return true;
}

// An empty name is accepted here; as the help says, it makes the connection fail later.
bool SetCashier(std::string_view value, CtlOptions& o, std::string&) {
    o.cashier = value;
    return true;
}

// Kept apart from the password file's path, so giving both is no error here and the setters need
// not know which source wins.
bool SetPassword(std::string_view value, CtlOptions& o, std::string&) {
    o.password = std::string(value);
    return true;
}

// Stores the path only; the file is not opened while the arguments are parsed.
bool SetPasswordFile(std::string_view value, CtlOptions& o, std::string& error) {
    return SetPath("--password-file", value, o.passwordFile, error);
}

bool SetShowStatus(std::string_view value, CtlOptions& o, std::string& error) {
    return SetSwitch("--show-status", value, o.showStatus, error);
}

bool SetJson(std::string_view, CtlOptions& o, std::string&) {
    o.json = true;
    return true;
}

bool SetScript(std::string_view value, CtlOptions& o, std::string&) {
    o.script = value;
    return true;
}

bool SetConfig(std::string_view value, CtlOptions& o, std::string&) {
    o.config = value;
    return true;
}

bool SetHelp(std::string_view, CtlOptions& o, std::string&) {
    o.help = true;
    return true;
}

bool SetVersion(std::string_view, CtlOptions& o, std::string&) {
    o.version = true;
    return true;
}

// The operation's name and its parameter names, separated by blanks; an operation without
// parameters gives the bare name.
std::string Signature(const Operation& op) {
    std::string text = op.name;
    for (const Param& p : op.params) {
        text += ' ';
        text += p.name;
    }
    return text;
}

// Written by hand, so a change to the option table needs a matching change here. It ends right
// after the "Operations:" heading because PrintUsage appends the list there.
constexpr const char* kUsageHead =
    R"(usage: kv5ctl (--device PATH | --port N) [options] [--script FILE]
       kv5ctl --host H --legacy [options] [--script FILE]

Connects to a Korvel fiscal register, logs the cashier in, runs a script of operations
against it, one a line, and prints each result. The operations are the members of the
manager's automation interface IKorvel5, with the same arguments and results, and a few
looks into the engine itself. Nothing is ever asked of a person: a message box is
printed on standard error as "kv5ctl: ..." and counts as read, a Retry/Cancel question
counts as Cancel, the connect dialog as cancelled.

Options:
  --device PATH       the register's serial line, a tty path
  --port N            the port "COMN": its path in the [Ports] settings, else
                      /dev/ttyS{N-1}; also names the protocol log file
  --cashier NAME      the cashier to log in (default "1")
  --password-file FILE
                      read the cashier's password from the first line of FILE, which
                      must be a regular file that only its owner may read or write
                      (chmod 600)
  --password PW       the cashier's password, 10 characters; a shorter password or an
                      empty cashier would need the connect dialog, so the connection
                      fails. On a machine others use, prefer the file or the
                      environment variable KV5_PASSWORD: every user can read a command
                      line in the process list, a process's environment only its owner.
                      Taken in this order: --password-file, --password, KV5_PASSWORD,
                      else "0000000000", what the simulator and a register fresh from
                      the factory take
  --show-status 0|1   the engine's status windows (default 0); none is shown here
  --json              print one JSON object a line: {"op", "args", "result"}; the
                      result of a member that did not succeed is {"hr", "hrName"}
  --script FILE       read the script from FILE (default: standard input)
  --config FILE       the settings file to use instead of the user's
                      (~/.config/Zelmar (JSC)/KV5Manager.conf); it must exist. Its
                      BaudRate, SaveToLog, KeepLogFiles, [Ports] and [ModePasswords]
                      are honoured; with --host, its [RemoteHosts]
  --legacy            with --host: drive the manager's legacy interface
                      "KV5Manager.Application" instead; the script calls its members,
                      Init or InitEx first, each printing the plain number or text it
                      returns; a property is read by its name and written with
                      "put_NAME VALUE"; --port is not needed
  --help              show this help and exit
  --version           print kv5ctl's version and exit

Script: one operation a line, its name (any letter case) then its arguments. Words are
separated by blanks; "double" or 'single' quotes keep blanks in one word; a backslash
takes the next character as it is, between double quotes only a '"' or a '\'. Blank
lines and lines starting with '#' are skipped. Texts are UTF-8; a line holding a NUL
character is not understood. Integers are decimal with an optional sign and must fit the
engine's parameter (16 or 32 bits).

Each line prints "Name = result": the member's out value (numbers in decimal, texts as
JSON strings), "ok" when it gives nothing back, or the name of its status code (E_FAIL)
when it did not succeed; the reason is then read with GetLastErrorMessage and
GetLastErrorCode.

Operations:
)";

// Starts with a line break, which leaves a blank line after the generated lists.
constexpr const char* kUsageTail = R"(
Stopping: on SIGINT (Ctrl-C), SIGTERM or SIGHUP the operation under way finishes, no
further line is read or run, and the connection ends as at the end of a script: a check
left open is cancelled on the register and the protocol log is closed.

Exit status: 0 when the register was connected and every line was understood; 1 when
the connection failed (the engine's last error is printed), or with --host when the
manager could not be reached, refused the token or went away; 2 for a mistake on the
command line, in the password file or in the script (the script stops at that line,
lines before it have run); 128 plus the signal's number when a signal stopped it (130
for SIGINT, 143 for SIGTERM).
)";

}  // namespace

// The flag says whether the option takes a value, and so whether ParseOne may consume the next
// argument. Names are compared whole, so the order of rows has no effect and "--pass" does not
// stand for "--password". Both spellings of help share one setter.
const CtlCommandLine::Option CtlCommandLine::kOptions[] = {
    {"--device", true, SetDevice},
    {"--port", true, SetPort},
    {"--host", true, SetHost},
    {"--legacy", false, SetLegacy},
    {"--cashier", true, SetCashier},
    {"--password", true, SetPassword},
    {"--password-file", true, SetPasswordFile},
    {"--show-status", true, SetShowStatus},
    {"--json", false, SetJson},
    {"--script", true, SetScript},
    {"--config", true, SetConfig},
    {"--help", false, SetHelp},
    {"-h", false, SetHelp},
    {"--version", false, SetVersion},
};

// Returns a pointer into the static table, which the caller does not own, or null for an unknown
// name. The comparison respects letter case.
const CtlCommandLine::Option* CtlCommandLine::FindOption(std::string_view name) {
    const auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                                 [&](const Option& o) { return name == o.name; });
    return it == std::end(kOptions) ? nullptr : it;
}

// Handles the argument at i, which must be within args. When the value is a separate word, i is
// moved onto it, and the loop in Parse then steps past it: for "--port 3 --json" i goes from 0 to
// 1 here, and the next call gets 2. With "--port=3" it stays.
bool CtlCommandLine::ParseOne(std::span<const std::string> args, std::size_t& i,
                              CtlOptions& options, std::string& error) {
    const std::string& arg = args[i];
    // Splits at the first '=', so a value may hold more of them: "--device=/a=b" gives the path
    // "/a=b". Without one, equals is npos and substr takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const Option* option = FindOption(name);
    // A word without a leading dash is probably a script given as an argument, so its message says
    // where scripts are read from. A lone "-" falls through to the unknown option.
    if (option == nullptr && !arg.starts_with('-')) {
        error = "unexpected argument '" + arg + "'; the script comes on standard input or --script";
        return false;
    }
    if (option == nullptr) {
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    // "--json=1" is an error rather than a silently dropped value.
    if (!option->takesValue) {
        if (equals != std::string::npos) {
            error = std::string(name) + " takes no value";
            return false;
        }
        return option->set({}, options, error);
    }
    // Tested before looking at the next argument, so "--cashier=" passes on an empty value instead
    // of taking the following word.
    if (equals != std::string::npos) {
        return option->set(std::string_view(arg).substr(equals + 1), options, error);
    }
    if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return false;
    }
    // The next word is the value whatever it looks like: "--cashier --json" names the cashier
    // "--json" and does not switch JSON on.
    return option->set(args[++i], options, error);
}

// Needs the final options, which is why Parse calls it after the loop; the order of arguments then
// makes no difference. The legacy case is settled first because it needs no port.
bool CtlCommandLine::CheckPort(const CtlOptions& options, std::string& error) {
    if (options.legacy) {
        // The legacy client names its port in its own Init or InitEx line.
        if (options.host.empty() || !options.device.empty()) {
            error = "--legacy drives a manager's legacy interface: give --host, not --device";
            return false;
        }
        return true;
    }
    if (!options.host.empty() && !options.device.empty()) {
        error = "--device names a line of this machine; through a manager give its --port N";
        return false;
    }
    // Through a manager only a port number can name the line, since a device was refused just
    // above.
    if (!options.host.empty() && options.port == 0) {
        error = "give the manager's port to use: --port N";
        return false;
    }
    // True when both or neither are given. A device alone compares false with true and passes;
    // device and port together compare false with false and fail. With a host the checks above
    // have already left an empty device and a port, so this one passes.
    if (options.device.empty() == (options.port == 0)) {
        error = options.port == 0 ? "give the register's line: --device PATH or --port N"
                                  : "give --device or --port, not both";
        return false;
    }
    return true;
}

// Stops at the first bad argument. If a setting is given twice the later one wins, as setters
// simply overwrite.
bool CtlCommandLine::Parse(std::span<const std::string> args, CtlOptions& options,
                           std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!ParseOne(args, i, options, error)) {
            return false;
        }
    }
    // Help and version need no register, so they skip the port check. The loop has still read
    // every argument, so "--help --bogus" fails.
    return options.help || options.version || CheckPort(options, error);
}

namespace {

// The operations that only one of the two ways offers, by name.
void PrintDifferences(std::ostream& out) {
    // Collects names into a set, which sorts them and merges repeated ones, so the two lists
    // printed below are alphabetical whatever the order of the tables.
    const auto names = [](std::span<const Operation> ops) {
        std::set<std::string> set;
        for (const Operation& op : ops) {
            set.insert(op.name);
        }
        return set;
    };
    const std::set<std::string> local = names(OperationTable::All());
    const std::set<std::string> remote = names(RemoteTarget::Operations());
    std::string onlyRemote;
    std::string onlyLocal;
    // Each name brings its own leading blank, to follow the heading's colon or the name before it;
    // a name known to both sides adds nothing.
    for (const std::string& name : remote) {
        onlyRemote += local.count(name) == 0 ? " " + name : "";
    }
    for (const std::string& name : local) {
        onlyLocal += remote.count(name) == 0 ? " " + name : "";
    }
    out << "\nThrough a manager (--host) also:" << onlyRemote
        << "\nOnly without --host:" << onlyLocal << '\n';
    // Listed whole and in table order, without comparing it to the other two, because these are
    // members of a different interface.
    std::string legacy;
    for (const Operation& op : LegacyTarget::Operations()) {
        legacy += " " + std::string(op.name);
    }
    out << "\nThe legacy interface (--host H --legacy):" << legacy << '\n';
}

}  // namespace

// The main list comes from the same table that PrintDifferences uses as the local side, so a new
// operation there shows up in the help without an edit here. Each entry takes two lines, its
// signature and then its summary, indented further.
void CtlCommandLine::PrintUsage(std::ostream& out) {
    out << kUsageHead;
    for (const Operation& op : OperationTable::All()) {
        out << "  " << Signature(op) << "\n      " << op.summary << '\n';
    }
    PrintDifferences(out);
    out << kUsageTail;
}

}  // namespace kv5::ctl
