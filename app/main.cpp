// KV5ManagerPlus: the device manager as a server without windows (they come later).

#include <QCoreApplication>

#include <signal.h>

#include <cstdio>

#include "manager_options.h"
#include "manager_process.h"
#include "termination_signals.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

void Print(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    kv5::TerminationSignals::Block();
    // A client gone while its answer is written must cost that write, not the manager.
    ::signal(SIGPIPE, SIG_IGN);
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

    kv5::ManagerProcess manager(options.configPath);
    kv5::TerminationSignals stopSignals(
        [&](int) { manager.Stop([] { QCoreApplication::quit(); }); });
    QString error;
    if (!stopSignals.Valid() || !manager.Start(error)) {
        Print(stderr,
              QStringLiteral("KV5ManagerPlus: cannot start: %1\n")
                  .arg(stopSignals.Valid() ? error : QStringLiteral("no signal descriptor")));
        return kExitFailed;
    }
    Print(stdout,
          QStringLiteral("KV5ManagerPlus: listening on %1\n").arg(manager.Url().toString()));
    return QCoreApplication::exec() == 0 ? 0 : kExitFailed;
}
