#include "manager_options.h"

namespace kv5 {

namespace {

// Switches of the automation activation, accepted and without effect for now.
constexpr const char* kActivationSwitches[] = {"embedding", "automation"};

bool IsActivationSwitch(const QString& arg) {
    if (arg.size() < 2 || (arg[0] != u'-' && arg[0] != u'/')) {
        return false;
    }
    const QString name = arg.mid(1).toLower();
    for (const char* known : kActivationSwitches) {
        if (name == QLatin1String(known)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ManagerOptions ManagerOptions::Parse(const QStringList& arguments) {
    ManagerOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--config")) {
            if (i + 1 == arguments.size()) {
                options.error = QStringLiteral("--config needs a file name");
                return options;
            }
            options.configPath = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--config="))) {
            options.configPath = arg.mid(9);
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
        } else if (!IsActivationSwitch(arg)) {
            options.ignored.append(arg);
        }
    }
    return options;
}

QString ManagerOptions::Usage() {
    return QStringLiteral(
        "Usage: KV5ManagerPlus [--config FILE]\n"
        "\n"
        "The Korvel device manager: serves the automation object KV5Manager.Korvel5 to\n"
        "cash-register programs over JSON-RPC on a WebSocket, by default\n"
        "ws://127.0.0.1:17654/ (configuration section [Automation]).\n"
        "\n"
        "  --config FILE  read FILE instead of $XDG_CONFIG_HOME/Zelmar (JSC)/KV5Manager.conf\n"
        "  --help         show this text\n"
        "  --version      show the version\n"
        "\n"
        "At start it prints the address it listens on and writes the token clients must\n"
        "show to $XDG_RUNTIME_DIR/KV5Manager/token and the address to .../endpoint.\n"
        "SIGTERM or SIGINT ends it: every device connection is closed and both files are\n"
        "removed.\n");
}

}  // namespace kv5
