// kv5ctl: one engine of its own on a register's line, driven by a script of engine
// operations. It is the quickest way to try an operation on a real register or the
// simulator without the manager and a client in between. With --host the same script goes
// through a manager instead, as a client program's calls would.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "code_page.h"
#include "config_store.h"
#include "ctl_command_line.h"
#include "engine_target.h"
#include "headless_ui.h"
#include "kv5/client/korvel5.h"
#include "kv5_core.h"
#include "kv5_version.h"
#include "legacy_target.h"
#include "password_source.h"
#include "remote_target.h"
#include "script_reader.h"
#include "script_runner.h"
#include "signal_watch.h"
#include "unique_fd.h"

namespace {

using kv5::ctl::CtlOptions;
using kv5::ctl::ScriptRunner;

// How kv5ctl names itself to a manager, in its list of client programs.
constexpr const char* kApplicationName = "kv5ctl";

constexpr int kConnectionFailed = 1;
constexpr int kUsageError = 2;

// A person's Ctrl-C, a service manager's stop, a terminal that went away: each lets the
// operation under way finish and then ends the connection properly, so that a check left
// open is cancelled on the register.
struct StopSignalName {
    int number;
    const char* name;
};
constexpr StopSignalName kStopSignals[] = {
    {SIGINT, "SIGINT"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
};

const char* SignalName(int number) {
    const auto it = std::find_if(std::begin(kStopSignals), std::end(kStopSignals),
                                 [number](const StopSignalName& s) { return s.number == number; });
    return it == std::end(kStopSignals) ? "a signal" : it->name;
}

// As a shell reports a program that a signal ended.
int StoppedStatus(int signal) {
    return 128 + signal;
}

int UsageError(const std::string& message) {
    std::cerr << "kv5ctl: " << message << "\nTry 'kv5ctl --help'." << std::endl;
    return kUsageError;
}

// Relative paths are made absolute: the engine takes a name without a leading '/' for a
// "COMn" port name, not for a path.
std::string PortName(const CtlOptions& options) {
    if (options.device.empty()) {
        return "COM" + std::to_string(options.port);
    }
    return std::filesystem::absolute(options.device).string();
}

kv5::EngineSettings ReadSettings(const CtlOptions& options) {
    const QString path = options.config.empty() ? kv5::ConfigStore::DefaultPath()
                                                : QFile::decodeName(options.config.c_str());
    return kv5::ConfigStore(path).ReadEngineSettings();
}

bool OpenScript(const CtlOptions& options, kv5sim::UniqueFd& file, std::string& error) {
    if (options.script.empty()) {
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options.script, ec)) {
        file.reset(::open(options.script.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    }
    if (!file) {
        error = "cannot read the script '" + options.script + "'";
        return false;
    }
    return true;
}

bool CheckConfig(const CtlOptions& options, std::string& error) {
    std::error_code ec;
    if (options.config.empty() || std::filesystem::is_regular_file(options.config, ec)) {
        return true;
    }
    error = "no settings file '" + options.config + "'";
    return false;
}

// The engine logs in only with a cashier and a full-length password; for anything less it
// asks through the connect dialog, which counts as cancelled here and leaves no error.
std::string MissingLogin(const CtlOptions& options, const std::string& password) {
    constexpr std::size_t kPasswordLength = 10;
    if (options.cashier.empty() ||
        kv5::CodePage::Utf8ToWin1251(password).size() < kPasswordLength) {
        return "a cashier and a 10-character password are needed to log in";
    }
    return "no reason given";
}

void PrintConnectionError(kv5::CKV5Core& engine, const CtlOptions& options,
                          const std::string& password, const std::string& portName) {
    const std::string message = kv5::CodePage::Win1251ToUtf8(engine.GetLastErrorMessage());
    const std::string code = kv5::CodePage::Win1251ToUtf8(engine.GetLastErrorCode());
    std::cerr << "kv5ctl: cannot connect on " << portName << ": "
              << (message.empty() ? MissingLogin(options, password) : message) << " (code "
              << (code.empty() ? "none" : code) << ")" << std::endl;
}

bool Connect(kv5::CKV5Core& engine, const CtlOptions& options, const std::string& password) {
    engine.SetShowErrorMessages(true);
    engine.SetShowStatusDialogs(options.showStatus);
    const std::string portName = PortName(options);
    const std::int16_t result = engine.Init(portName, kv5::CodePage::Utf8ToWin1251(options.cashier),
                                            kv5::CodePage::Utf8ToWin1251(password));
    if (result > 0) {
        return true;
    }
    PrintConnectionError(engine, options, password, portName);
    return false;
}

int Stopped(int signal) {
    std::cerr << "kv5ctl: stopped by " << SignalName(signal) << std::endl;
    return StoppedStatus(signal);
}

ScriptRunner::Output OutputOf(const CtlOptions& options) {
    return options.json ? ScriptRunner::Output::Json : ScriptRunner::Output::Plain;
}

int ExitStatus(ScriptRunner::Outcome outcome, kv5::ctl::ScriptReader& script) {
    switch (outcome) {
        case ScriptRunner::Outcome::Finished:
            return 0;
        case ScriptRunner::Outcome::NotUnderstood:
            return kUsageError;
        case ScriptRunner::Outcome::Stopped:
            break;
    }
    return Stopped(script.StopSignal());
}

int Run(const CtlOptions& options, const std::string& password, kv5::ctl::ScriptReader& script) {
    kv5::HeadlessUi ui([](std::string_view line) { std::cerr << "kv5ctl: " << line << std::endl; });
    kv5::CKV5Core engine(ReadSettings(options), options.port, &ui);
    if (!Connect(engine, options, password)) {
        return kConnectionFailed;
    }
    kv5::ctl::EngineTarget target(engine);
    const ScriptRunner::Outcome outcome =
        ScriptRunner(target, OutputOf(options), std::cout, std::cerr).Run(script);
    // Also after a stop: it cancels a check left open and closes the line as at the end.
    engine.Done();
    return ExitStatus(outcome, script);
}

// The manager keeps the reason of a failed login to itself (its protocol log has it): the
// object is detached by then, and its error texts with it.
bool InitThroughManager(kv5::client::Korvel5& korvel, const CtlOptions& options,
                        const std::string& password) {
    const kv5::client::Status init = korvel.Init(options.port, options.cashier, password,
                                                 options.showStatus ? 1 : 0, kApplicationName);
    if (init.Ok()) {
        return true;
    }
    std::cerr << "kv5ctl: cannot connect on COM" << options.port << " through "
              << korvel.GetConnection().Where().HostPort() << ": Init gave " << init.Name()
              << " (the manager's protocol log of the port tells why)" << std::endl;
    return false;
}

int RunThroughManager(const CtlOptions& options, const std::string& password,
                      kv5::ctl::ScriptReader& script) {
    try {
        kv5::client::ConnectOptions connect;
        connect.configFile = options.config;
        kv5::client::Connection connection(options.host, connect);
        kv5::client::Korvel5 korvel(connection);
        if (!InitThroughManager(korvel, options, password)) {
            return kConnectionFailed;
        }
        kv5::ctl::RemoteTarget target(korvel);
        const ScriptRunner::Outcome outcome =
            ScriptRunner(target, OutputOf(options), std::cout, std::cerr).Run(script);
        // As in-process: the port's last client ends its connection, cancelling a check
        // left open. The script's outcome is decided: a refused Done changes none of it, and
        // the object's release does the same when it goes.
        (void)korvel.Done();
        return ExitStatus(outcome, script);
    } catch (const kv5::client::Error& e) {
        if (e.GetKind() == kv5::client::Error::Kind::Usage) {
            return UsageError(e.what());
        }
        std::cerr << "kv5ctl: " << e.what() << std::endl;
        return kConnectionFailed;
    }
}

// The legacy application object on the manager: the script's own Init or InitEx gives it
// a device object; releasing it at the end drops that object as Done would.
int RunLegacy(const CtlOptions& options, kv5::ctl::ScriptReader& script) {
    try {
        kv5::client::ConnectOptions connect;
        connect.configFile = options.config;
        kv5::client::Connection connection(options.host, connect);
        const kv5::client::ObjectId object = connection.Create("KV5Manager.Application");
        kv5::ctl::LegacyTarget target(connection, object);
        const ScriptRunner::Outcome outcome =
            ScriptRunner(target, OutputOf(options), std::cout, std::cerr).Run(script);
        connection.Release(object);
        return ExitStatus(outcome, script);
    } catch (const kv5::client::Error& e) {
        if (e.GetKind() == kv5::client::Error::Kind::Usage) {
            return UsageError(e.what());
        }
        std::cerr << "kv5ctl: " << e.what() << std::endl;
        return kConnectionFailed;
    }
}

int Main(const std::vector<std::string>& args, kv5sim::SignalWatch& stopSignals) {
    CtlOptions options;
    std::string error;
    if (!kv5::ctl::CtlCommandLine::Parse(args, options, error)) {
        return UsageError(error);
    }
    if (options.help) {
        kv5::ctl::CtlCommandLine::PrintUsage(std::cout);
        return 0;
    }
    if (options.version) {
        std::cout << "kv5ctl " << kv5::kVersion << std::endl;
        return 0;
    }
    std::string password;
    kv5sim::UniqueFd file;
    if (!CheckConfig(options, error) ||
        !kv5::ctl::PasswordSource::Resolve(options, std::getenv("KV5_PASSWORD"), password, error) ||
        !OpenScript(options, file, error)) {
        return UsageError(error);
    }
    kv5::ctl::ScriptReader script(file ? file.get() : STDIN_FILENO, stopSignals);
    if (options.legacy) {
        return RunLegacy(options, script);
    }
    if (!options.host.empty()) {
        return RunThroughManager(options, password, script);
    }
    return Run(options, password, script);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Before any thread starts, so that every thread the engine starts blocks them too
        // and they wait, pending, for the script reader.
        kv5sim::SignalWatch stopSignals({SIGINT, SIGTERM, SIGHUP});
        return Main(std::vector<std::string>(argv + 1, argv + argc), stopSignals);
    } catch (const std::system_error& e) {
        std::cerr << "kv5ctl: " << e.what() << std::endl;
        return kConnectionFailed;
    }
}
