// KV5ManagerPlus: the device manager as a server without windows (they come later).

#include <QCoreApplication>

#include <signal.h>

#include <cstdio>
#include <memory>

#include "class_registration.h"
#include "instance_lock.h"
#include "manager_options.h"
#include "manager_process.h"
#include "runtime_file.h"
#include "show_requests.h"
#include "systemd_socket.h"
#include "termination_signals.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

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

// Another manager of this user runs. One started by automation leaves quietly: the client
// that started it finds the running one. One started by hand hands over to it.
int HandOver(bool startedByAutomation) {
    if (startedByAutomation) {
        return 0;
    }
    if (kv5::ShowRequests::Ask(ShowSocketPath())) {
        Print(stdout, QStringLiteral("KV5ManagerPlus: already running; asked it to show itself\n"));
    } else {
        Print(stderr, QStringLiteral("KV5ManagerPlus: already running, but it did not answer\n"));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kv5::TerminationSignals::Block();
    // A client gone while its answer is written must cost that write, not the manager.
    ::signal(SIGPIPE, SIG_IGN);
    const int inheritedFd = kv5::SystemdSocket::Take();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KV5ManagerPlus"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV5_VERSION));

    const kv5::ManagerOptions options =
        kv5::ManagerOptions::Parse(QCoreApplication::arguments().mid(1));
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

    std::function<void()> end;
    kv5::ManagerProcess manager(options.configPath, options.startedByAutomation, [&] { end(); });
    end = [&] { manager.Stop([] { QCoreApplication::quit(); }); };
    if (!options.startedByAutomation) {
        Register(manager, options.action);
        if (options.action != kv5::ManagerOptions::Action::Run) {
            return 0;
        }
    }

    std::string reason;
    kv5::InstanceLock::Outcome outcome;
    const std::unique_ptr<kv5::InstanceLock> lock =
        kv5::InstanceLock::Take(kv5::RuntimeFile::Directory(), outcome, reason);
    if (outcome == kv5::InstanceLock::Outcome::HeldByAnother) {
        return HandOver(options.startedByAutomation);
    }
    if (lock == nullptr) {
        Print(stderr, QStringLiteral("KV5ManagerPlus: cannot start: %1\n")
                          .arg(QString::fromStdString(reason)));
        return kExitFailed;
    }

    kv5::ShowRequests showRequests([] {
        // The main window will show itself here; until it exists, the request is logged.
        Print(stdout, QStringLiteral("KV5ManagerPlus: asked to show the main window\n"));
    });
    kv5::TerminationSignals stopSignals([&](int) { end(); });
    QString error;
    if (!stopSignals.Valid()) {
        error = QStringLiteral("no signal descriptor");
    }
    if (!error.isEmpty() || !manager.Start(error, inheritedFd) ||
        !showRequests.Listen(ShowSocketPath(), error)) {
        Print(stderr, QStringLiteral("KV5ManagerPlus: cannot start: %1\n").arg(error));
        return kExitFailed;
    }
    Print(stdout,
          QStringLiteral("KV5ManagerPlus: listening on %1\n").arg(manager.Url().toString()));
    return QCoreApplication::exec() == 0 ? 0 : kExitFailed;
}
