// kv5ctl: one engine of its own on a register's line, driven by a script of engine
// operations. It is the quickest way to try an operation on a real register or the
// simulator without the manager and a client in between.

#include <QFile>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "code_page.h"
#include "config_store.h"
#include "ctl_command_line.h"
#include "headless_ui.h"
#include "kv5_core.h"
#include "script_runner.h"

namespace {

using kv5::ctl::CtlOptions;

constexpr int kConnectionFailed = 1;
constexpr int kUsageError = 2;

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

bool OpenScript(const CtlOptions& options, std::ifstream& file, std::string& error) {
    if (options.script.empty()) {
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options.script, ec)) {
        file.open(options.script);
    }
    if (!file.is_open()) {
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
std::string MissingLogin(const CtlOptions& options) {
    constexpr std::size_t kPasswordLength = 10;
    if (options.cashier.empty() ||
        kv5::CodePage::Utf8ToWin1251(options.password).size() < kPasswordLength) {
        return "a cashier and a 10-character password are needed to log in";
    }
    return "no reason given";
}

void PrintConnectionError(kv5::CKV5Core& engine, const CtlOptions& options,
                          const std::string& portName) {
    const std::string message = kv5::CodePage::Win1251ToUtf8(engine.GetLastErrorMessage());
    const std::string code = kv5::CodePage::Win1251ToUtf8(engine.GetLastErrorCode());
    std::cerr << "kv5ctl: cannot connect on " << portName << ": "
              << (message.empty() ? MissingLogin(options) : message) << " (code "
              << (code.empty() ? "none" : code) << ")" << std::endl;
}

bool Connect(kv5::CKV5Core& engine, const CtlOptions& options) {
    engine.SetShowErrorMessages(true);
    engine.SetShowStatusDialogs(options.showStatus);
    const std::string portName = PortName(options);
    const std::int16_t result = engine.Init(portName, kv5::CodePage::Utf8ToWin1251(options.cashier),
                                            kv5::CodePage::Utf8ToWin1251(options.password));
    if (result > 0) {
        return true;
    }
    PrintConnectionError(engine, options, portName);
    return false;
}

int Run(const CtlOptions& options, std::istream& script) {
    kv5::HeadlessUi ui([](std::string_view line) { std::cerr << "kv5ctl: " << line << std::endl; });
    kv5::CKV5Core engine(ReadSettings(options), options.port, &ui);
    if (!Connect(engine, options)) {
        return kConnectionFailed;
    }
    const auto output =
        options.json ? kv5::ctl::ScriptRunner::Output::Json : kv5::ctl::ScriptRunner::Output::Plain;
    const bool understood =
        kv5::ctl::ScriptRunner(engine, output, std::cout, std::cerr).Run(script);
    engine.Done();
    return understood ? 0 : kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CtlOptions options;
    std::string error;
    if (!kv5::ctl::CtlCommandLine::Parse(args, options, error)) {
        return UsageError(error);
    }
    if (options.help) {
        kv5::ctl::CtlCommandLine::PrintUsage(std::cout);
        return 0;
    }
    std::ifstream file;
    if (!CheckConfig(options, error) || !OpenScript(options, file, error)) {
        return UsageError(error);
    }
    return Run(options, options.script.empty() ? std::cin : file);
}
