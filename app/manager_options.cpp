/*
 * Turns the argument list into a ManagerOptions value in two stages. The loop in Parse stores
 * ordinary options at once but only notes the registration and automation switches in a
 * SwitchesSeen; Apply then decides what the noted switches mean together, so their order on the
 * line does not matter. Nothing here prints or exits: a missing value and unknown arguments go
 * back in the result for the caller to report.
 */
#include "manager_options.h"

#include <optional>

namespace kv5 {

namespace {

enum class SwitchEffect { Automation, Register, Unregister };

struct Switch {
    const char* name;  // lower case, without the leading '-' or '/'
    SwitchEffect effect;
};

// The per-user forms act like the plain ones: the registration is always the user's own.
constexpr Switch kSwitches[] = {
    {"embedding", SwitchEffect::Automation},
    {"automation", SwitchEffect::Automation},
    {"regserver", SwitchEffect::Register},
    {"register", SwitchEffect::Register},
    {"regserverperuser", SwitchEffect::Register},
    {"registerperuser", SwitchEffect::Register},
    {"unregserver", SwitchEffect::Unregister},
    {"unregister", SwitchEffect::Unregister},
    {"unregserverperuser", SwitchEffect::Unregister},
    {"unregisterperuser", SwitchEffect::Unregister},
};

// The length test comes first, so arg[0] is not read from an empty string and a lone "-" or "/" is
// no switch. Exactly one leading character is dropped: "/RegServer" becomes "regserver" and
// matches, while "--register" becomes "-register", matches nothing and ends up among the ignored
// arguments.
std::optional<SwitchEffect> FindSwitch(const QString& arg) {
    if (arg.size() < 2 || (arg[0] != u'-' && arg[0] != u'/')) {
        return std::nullopt;
    }
    const QString name = arg.mid(1).toLower();
    for (const Switch& known : kSwitches) {
        if (name == QLatin1String(known.name)) {
            return known.effect;
        }
    }
    return std::nullopt;
}

struct SwitchesSeen {
    bool automation = false;
    bool reg = false;
    bool unreg = false;

    // Flags are set and not cleared, so a repeated switch changes nothing and one kind does not
    // erase another.
    void Note(SwitchEffect effect) {
        automation |= effect == SwitchEffect::Automation;
        reg |= effect == SwitchEffect::Register;
        unreg |= effect == SwitchEffect::Unregister;
    }
};

// A start by automation never touches the registration, whatever else the line carries;
// removing wins over writing.
void Apply(const SwitchesSeen& seen, ManagerOptions& options) {
    options.startedByAutomation = seen.automation;
    // For example, "-Embedding -Unregserver" gives Run, and "-Regserver -Unregserver" gives
    // Unregister in either order. With no switch noted, action keeps its default, Run.
    if (seen.automation) {
        options.action = ManagerOptions::Action::Run;
    } else if (seen.unreg) {
        options.action = ManagerOptions::Action::Unregister;
    } else if (seen.reg) {
        options.action = ManagerOptions::Action::Register;
    }
}

}  // namespace

ManagerOptions ManagerOptions::Parse(const QStringList& arguments) {
    ManagerOptions options;
    SwitchesSeen seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--config")) {
            // As the last argument, --config has no value to read, and arguments[i + 1] would lie
            // past the end. This return skips Apply, so switches noted earlier on the line leave
            // no trace in the result.
            if (i + 1 == arguments.size()) {
                options.error = QStringLiteral("--config needs a file name");
                return options;
            }
            // Advancing i consumes the value, so a file name that looks like a switch is taken as
            // the path and not parsed again. A later --config replaces an earlier one.
            options.configPath = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--config="))) {
            // 9 is the length of "--config=", so "--config=a.conf" gives "a.conf". With nothing
            // after the sign the path is empty, which selects the user's own configuration.
            options.configPath = arg.mid(9);
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
        } else if (arg == QLatin1String("--headless")) {
            options.headless = true;
        } else if (const std::optional<SwitchEffect> effect = FindSwitch(arg)) {
            seen.Note(*effect);
        } else {
            // Reached when neither the exact, case-sensitive comparisons above nor the switch
            // table knows the argument; parsing goes on with the next one.
            options.ignored.append(arg);
        }
    }
    Apply(seen, options);
    return options;
}

QString ManagerOptions::Usage() {
    return QStringLiteral(
        "Usage: KV5ManagerPlus [--config FILE] [--headless] [-Embedding | -Regserver |\n"
        "                      -Unregserver]\n"
        "\n"
        "The Korvel device manager: serves the automation object KV5Manager.Korvel5 to\n"
        "cash-register programs over JSON-RPC on a WebSocket, by default\n"
        "ws://127.0.0.1:17654/ (configuration section [Automation]).\n"
        "\n"
        "  --config FILE  read FILE instead of $XDG_CONFIG_HOME/Zelmar (JSC)/KV5Manager.conf\n"
        "  --headless     nobody at the screen: no windows, no tray icon; boxes count as\n"
        "                 acknowledged, questions and the connect dialog as cancelled\n"
        "                 (also without DISPLAY and WAYLAND_DISPLAY)\n"
        "  --help         show this text\n"
        "  --version      show the version\n"
        "\n"
        "Switches, with a leading '-' or '/', in any case:\n"
        "  Embedding, Automation\n"
        "        started by a client's activation: the manager ends a moment after its\n"
        "        last object is released\n"
        "  Regserver, Register, RegserverPerUser, RegisterPerUser\n"
        "        write the class registration, the systemd user socket and service and\n"
        "        the desktop entry, then exit\n"
        "  Unregserver, Unregister, UnregserverPerUser, UnregisterPerUser\n"
        "        remove them again, then exit\n"
        "Other arguments are ignored.\n"
        "\n"
        "Started by hand without a switch, the manager refreshes its registration and runs\n"
        "until SIGTERM, SIGINT or \"Вихід з програми\" in its tray menu; if one already runs for "
        "this user, it asks that one to\n"
        "show itself and exits. At start it prints the address it listens on and writes\n"
        "the token clients must show to $XDG_RUNTIME_DIR/KV5Manager/token and the address\n"
        "to .../endpoint. At the end every device connection is closed and both files are\n"
        "removed.\n");
}

}  // namespace kv5
