// KV5ManTester: the service engineer's connection tester. Its window by default; the same
// scenarios from the command line with --scenario.
#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "client_device.h"
#include "console_runner.h"
#include "kv5_version.h"
#include "tester_command_line.h"
#include "tester_dlg.h"

namespace {

using kv5::tester::TesterCommandLine;

// The exit status tells only whether the window could be started: it is 0 however the dialog was
// closed.
int RunWindow(int argc, char** argv, const TesterCommandLine& line) {
    kv5::tester::TesterSettings settings = kv5::tester::TesterSettings::FromEnvironment();
    // Read before QApplication exists, so a bad password file is reported on the terminal even
    // where no display can be opened.
    if (line.passwordFile && !settings.ReadPasswordFile(*line.passwordFile)) {
        std::cerr << "KV5ManTester: cannot read the password file " << *line.passwordFile << '\n';
        return TesterCommandLine::kExitUsage;
    }
    QApplication app(argc, argv);
    // The style belongs to the application, so app has to be made before the icon.
    const QIcon icon = app.style()->standardIcon(QStyle::SP_ComputerIcon);
    kv5::client::ConnectOptions options;
    // Without --timeout the library's own default stays; the console path uses
    // kDefaultTimeoutSeconds instead.
    if (line.timeoutSeconds) {
        options.callTimeout = std::chrono::seconds(*line.timeoutSeconds);
    }
    // The dialog takes over the factory. Being declared after app, it is destroyed before it, as
    // Qt widgets need.
    kv5::tester::CTesterDlg dialog(kv5::tester::Flavour::Standalone, std::move(settings),
                                   std::make_unique<kv5::tester::ClientDeviceFactory>(options),
                                   icon);
    dialog.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own name is left out, so Parse sees only the arguments.
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::string error;
    const std::optional<TesterCommandLine> line = TesterCommandLine::Parse(words, error);
    if (!line) {
        std::cerr << "KV5ManTester: " << error << "\n\n" << TesterCommandLine::Usage();
        return TesterCommandLine::kExitUsage;
    }
    // Help and version are answered before any mode is chosen, so either one given with a scenario
    // runs nothing. Help goes to standard output with kExitOk, while a parse error puts the same
    // usage on standard error.
    if (line->help) {
        std::cout << TesterCommandLine::Usage();
        return TesterCommandLine::kExitOk;
    }
    if (line->version) {
        std::cout << "KV5ManTester " << kv5::kVersion << "\n";
        return TesterCommandLine::kExitOk;
    }
    if (line->console) {
        kv5::client::ConnectOptions options;
        options.callTimeout = std::chrono::seconds(
            line->timeoutSeconds.value_or(TesterCommandLine::kDefaultTimeoutSeconds));
        // RunConsole takes the factory by reference, so it stays here until the run has ended. The
        // password file is read inside RunConsole, not here.
        kv5::tester::ClientDeviceFactory factory(options);
        return kv5::tester::RunConsole(*line, kv5::tester::TesterSettings::FromEnvironment(),
                                       factory, std::cout, std::cerr);
    }
    return RunWindow(argc, argv, *line);
}
