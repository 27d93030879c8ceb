// KV5ManagerPlus: the device manager. Its windows live on the main thread with the
// transport; without a display it runs on the offscreen platform with nobody at the screen.

#include <QApplication>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "class_registration.h"
#include "config_store.h"
#include "instance_lock.h"
#include "kv5_manager_dlg.h"
#include "manager_options.h"
#include "manager_process.h"
#include "port_windows.h"
#include "protocol_log_health.h"
#include "runtime_file.h"
#include "show_requests.h"
#include "socket_unit_hand_over.h"
#include "startup_report.h"
#include "systemctl.h"
#include "systemd_socket.h"
#include "termination_signals.h"
#include "ui_bridge.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
// How long a start by hand waits for the manager that systemd starts through the socket unit
// to take its request: that manager's whole start, on a loaded machine.
constexpr std::chrono::seconds kUnitStartBound{20};

void Print(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

// Registration failures are logged and otherwise not reported: the program exits as after
// success, and a start by hand goes on to serve.
void Register(const kv5::ManagerProcess& manager, kv5::ManagerOptions::Action action) {
    const kv5::ClassRegistration registration(kv5::ClassRegistration::Places::FromEnvironment());
    std::vector<std::string> failures;
    if (action == kv5::ManagerOptions::Action::Unregister) {
        registration.Remove(failures);
    } else {
        registration.Write(manager.RegistrationEntry(), failures);
    }
    for (const std::string& failure : failures) {
        Print(stderr, QStringLiteral("KV5ManagerPlus: registration: %1\n")
                          .arg(QString::fromStdString(failure)));
    }
}

QString ShowSocketPath() {
    return QString::fromStdString(kv5::RuntimeFile::Directory() + "/show");
}

// The running manager took the request to show itself, but runs without a display: the
// person is told why nothing shows, and how to get a manager they can see.
void TellHeadless(const kv5::StartupReport& report) {
    const QString why = QStringLiteral(
        "It was started without DISPLAY or WAYLAND_DISPLAY (by systemd or by a client program) "
        "and now runs until it is ended (SIGTERM, or systemctl --user stop kv5manager.service); "
        "start KV5ManagerPlus from this session after that to see its window.");
    report.Notice(
        QStringLiteral("Програма вже працює без доступу до екрана, тому її вікно не "
                       "можна показати.\n\n") +
            why,
        QStringLiteral("the running manager has no display to show its window on. ") + why);
}

// Another manager of this user runs. One started by automation leaves quietly: the client
// that started it finds the running one. One started by hand hands over to it.
int HandOver(bool startedByAutomation, const kv5::StartupReport& report) {
    if (startedByAutomation) {
        return 0;
    }
    const kv5::ShowRequests::Answer answer = kv5::ShowRequests::Ask(ShowSocketPath());
    if (answer == kv5::ShowRequests::Answer::None) {
        report.Failure(kv5::StartupReport::Layer::Objects,
                       QStringLiteral("already running, but it did not answer"));
        return 0;
    }
    Print(stdout, QStringLiteral("KV5ManagerPlus: already running; asked it to show itself\n"));
    if (answer == kv5::ShowRequests::Answer::Headless) {
        TellHeadless(report);
    }
    return 0;
}

// This start by hand could not listen on the manager's address. When the user's socket unit
// holds it, the person gets the manager through the unit (SocketUnitHandOver says how);
// otherwise nothing is done here and the start fails as it is. The exit status, when it was
// the unit.
std::optional<int> ThroughSocketUnit(const kv5::StartupReport& report, bool headless) {
    kv5::Systemctl systemctl;
    kv5::SocketUnitHandOver handOver(
        systemctl, [] { return kv5::ShowRequests::Ask(ShowSocketPath(), kUnitStartBound); });
    const kv5::SocketUnitHandOver::Result result =
        handOver.Run(QProcessEnvironment::systemEnvironment(), !headless);
    switch (result.outcome) {
        case kv5::SocketUnitHandOver::Outcome::NotTheUnit:
            return std::nullopt;
        case kv5::SocketUnitHandOver::Outcome::HandedOver:
        case kv5::SocketUnitHandOver::Outcome::Headless:
            Print(stdout, QStringLiteral("KV5ManagerPlus: %1 holds the address; started %2 and "
                                         "asked it to show itself\n")
                              .arg(QString::fromLatin1(kv5::Systemctl::kSocketUnit),
                                   QString::fromLatin1(kv5::Systemctl::kServiceUnit)));
            if (result.outcome == kv5::SocketUnitHandOver::Outcome::Headless) {
                TellHeadless(report);
            }
            return 0;
        case kv5::SocketUnitHandOver::Outcome::StartFailed:
        case kv5::SocketUnitHandOver::Outcome::NotAnswered:
            break;
    }
    report.Failure(kv5::StartupReport::Layer::Objects, result.detail);
    return kExitFailed;
}

// Which text of the string table tells the person what failed: listening on the
// transport's address is the sockets layer; the runtime files that tell local clients where
// and how to reach the manager are the object layer.
kv5::StartupReport::Layer LayerOf(kv5::ManagerProcess::Step failed) {
    return failed == kv5::ManagerProcess::Step::Publish ? kv5::StartupReport::Layer::Objects
                                                        : kv5::StartupReport::Layer::Sockets;
}

// Nobody can see the windows: no display to show them on, a platform that draws them
// nowhere, or the person asked for it. Boxes then count as acknowledged and questions as
// cancelled, rather than waiting for an answer that cannot come.
bool Headless(const kv5::ManagerOptions& options) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool drawsNowhere = platform != nullptr && (std::strncmp(platform, "offscreen", 9) == 0 ||
                                                      std::strncmp(platform, "minimal", 7) == 0);
    const bool noDisplay = std::getenv("DISPLAY") == nullptr &&
                           std::getenv("WAYLAND_DISPLAY") == nullptr &&
                           (platform == nullptr || std::strncmp(platform, "xcb", 3) == 0 ||
                            std::strncmp(platform, "wayland", 7) == 0);
    return options.headless || drawsNowhere || noDisplay;
}

// Why the settings file the manager would read cannot be used; empty when it can. Checked
// before anything reads it (the registration reads the address): starting on the defaults
// instead would silently move the automation port and drop the token settings and the
// allowed origins. The user's own file may be missing (the first start); a file named with
// --config may not. Removing the registration reads no settings.
QString SettingsProblem(const kv5::ManagerOptions& options) {
    if (options.action == kv5::ManagerOptions::Action::Unregister) {
        return {};
    }
    const bool ownFile = options.configPath.isEmpty();
    return kv5::ConfigStore(ownFile ? kv5::ConfigStore::DefaultPath() : options.configPath)
        .StartProblem(ownFile);
}

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    kv5::TerminationSignals::Block();
    // A client gone while its answer is written must cost that write, not the manager.
    ::signal(SIGPIPE, SIG_IGN);
    const int inheritedFd = kv5::SystemdSocket::Take();
    // Read before the application exists: whether anybody can see the windows decides the
    // platform it starts on.
    const kv5::ManagerOptions options = kv5::ManagerOptions::Parse(ArgumentsOf(argc, argv));
    const bool headless = Headless(options);
    if (headless) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KV5ManagerPlus"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV5_VERSION));
    // The main window is hidden nearly all the time: the last box closing must not end us.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!options.error.isEmpty()) {
        Print(stderr, QStringLiteral("KV5ManagerPlus: %1\n\n").arg(options.error) +
                          kv5::ManagerOptions::Usage());
        return kExitUsage;
    }
    if (options.help) {
        Print(stdout, kv5::ManagerOptions::Usage());
        return 0;
    }
    if (options.version) {
        Print(stdout, QStringLiteral("KV5ManagerPlus %1\n").arg(QStringLiteral(KV5_VERSION)));
        return 0;
    }
    for (const QString& arg : options.ignored) {
        Print(stderr, QStringLiteral("KV5ManagerPlus: ignoring the argument %1\n").arg(arg));
    }
    if (const QString problem = SettingsProblem(options); !problem.isEmpty()) {
        kv5::StartupReport(!headless).Failure(kv5::StartupReport::Layer::Settings, problem);
        return kExitFailed;
    }

    // Before the manager: the engines' windows go through it until the last port has ended.
    kv5::UiBridge bridge;
    // Before the manager as well: every engine reports its protocol log's failures here.
    kv5::ProtocolLogHealth logHealth;
    std::function<void()> end;
    kv5::ManagerProcess manager(
        options.configPath, options.startedByAutomation, [&] { end(); },
        headless ? kv5::CKV5PortManager::UiFactory{} : kv5::PortWindows::FactoryOn(bridge));
    manager.Store().SetLogHealth(&logHealth);
    // A port waiting for its person would hold the ending up: the bridge answers for nobody.
    end = [&] {
        bridge.Close();
        manager.Stop([] { QCoreApplication::quit(); });
    };
    if (!options.startedByAutomation) {
        Register(manager, options.action);
        if (options.action != kv5::ManagerOptions::Action::Run) {
            return 0;
        }
    }

    // A start that fails is told in a box as well when somebody can see it.
    const kv5::StartupReport report(!headless);
    std::string reason;
    kv5::InstanceLock::Outcome outcome;
    const std::string runtimeFolder = kv5::RuntimeFile::Directory();
    const std::string passedOver = kv5::RuntimeFile::FallbackReason();
    if (!passedOver.empty()) {
        Print(stderr,
              QStringLiteral("KV5ManagerPlus: %1; using the runtime folder %2\n")
                  .arg(QString::fromStdString(passedOver), QString::fromStdString(runtimeFolder)));
    }
    std::unique_ptr<kv5::InstanceLock> lock =
        kv5::InstanceLock::Take(runtimeFolder, outcome, reason);
    if (outcome == kv5::InstanceLock::Outcome::HeldByAnother) {
        return HandOver(options.startedByAutomation, report);
    }
    if (lock == nullptr) {
        report.Failure(kv5::StartupReport::Layer::Objects, QString::fromStdString(reason));
        return kExitFailed;
    }

    kv5::ManagerWindowContext context;
    context.startedByAutomation = options.startedByAutomation;
    context.store = &manager.Store();
    context.fillConnectionList = [&](std::vector<kv5::ConnectionRow>& rows) {
        manager.FillConnectionList(rows);
    };
    context.subscribeConnectionChanges = [&](std::function<void()> changed) {
        manager.SetConnectionsChanged(std::move(changed));
    };
    context.clientsConnected = [&] { return manager.LiveObjects() > 0; };
    context.portsInUse = [&] { return manager.PortsInUse(); };
    context.endManager = [&] { end(); };
    kv5::CKV5ManagerDlg window(context);
    bridge.SetOwner(&window);
    manager.SetMainWindowCheck([&] { return window.IsFree() && bridge.OpenQuestions() == 0; });

    // Only a start by hand asks. The person who made it now has this manager as if their own
    // start had made it: it no longer ends with its last client, with a display or without
    // one, as their own start would have run either way.
    kv5::ShowRequests showRequests([&] {
        Print(stdout, QStringLiteral("KV5ManagerPlus: asked to show the main window\n"));
        manager.PutUserInControl();
        if (headless) {
            return false;
        }
        window.ShowManagerWindow();
        return true;
    });
    kv5::TerminationSignals stopSignals([&](int) { end(); });
    if (!stopSignals.Valid()) {
        report.Failure(kv5::StartupReport::Layer::Objects, QStringLiteral("no signal descriptor"));
        return kExitFailed;
    }
    QString error;
    if (!manager.Start(error, inheritedFd)) {
        // Only a start by hand listens itself and may find the socket unit there: a manager
        // systemd starts is handed the unit's socket, and a client that started one finds the
        // manager through the unit anyway. The unit's manager takes the lock itself.
        if (!options.startedByAutomation && inheritedFd < 0 &&
            manager.FailedStep() == kv5::ManagerProcess::Step::Listen) {
            lock.reset();
            if (const std::optional<int> status = ThroughSocketUnit(report, headless)) {
                return *status;
            }
        }
        report.Failure(LayerOf(manager.FailedStep()), error);
        return kExitFailed;
    }
    if (!showRequests.Listen(ShowSocketPath(), error)) {
        report.Failure(kv5::StartupReport::Layer::Objects, error);
        return kExitFailed;
    }
    Print(stdout,
          QStringLiteral("KV5ManagerPlus: listening on %1\n").arg(manager.Url().toString()));
    // Without a notification area the person started us to see us: show the window rather
    // than run unreachable. A start by a client stays out of sight.
    if (!headless && !options.startedByAutomation && !window.HasTrayIcon()) {
        window.ShowManagerWindow();
    }
    const int status = QCoreApplication::exec();
    bridge.Close();
    return status == 0 ? 0 : kExitFailed;
}
