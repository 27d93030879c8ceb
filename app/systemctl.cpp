/*
 * Turns each question or request into one `systemctl --user` command and takes exit status 0 as
 * success. They all go through Run, which blocks the calling thread while the process runs and
 * words the reason for a failure.
 */
#include "systemctl.h"

#include <QProcess>

namespace kv5 {

bool Systemctl::SocketUnitActive() {
    QString ignored;
    return Run(
        {QStringLiteral("is-active"), QStringLiteral("--quiet"), QString::fromLatin1(kSocketUnit)},
        kQueryBound, ignored);
}

// Only names are passed; systemctl takes the values from the environment it inherits from this
// process.
bool Systemctl::ImportEnvironment(const QStringList& names, QString& error) {
    return Run(QStringList{QStringLiteral("import-environment")} + names, kQueryBound, error);
}

bool Systemctl::StartService(QString& error) {
    return Run({QStringLiteral("start"), QString::fromLatin1(kServiceUnit)}, kStartBound, error);
}

bool Systemctl::Run(const QStringList& arguments, std::chrono::milliseconds bound, QString& error) {
    QProcess systemctl;
    systemctl.setProgram(QStringLiteral("systemctl"));
    systemctl.setArguments(QStringList{QStringLiteral("--user")} + arguments);
    systemctl.setStandardInputFile(QProcess::nullDevice());
    const QString command = QStringLiteral("systemctl --user ") + arguments.join(QLatin1Char(' '));
    systemctl.start();
    // The bound applies to the launch and to the run separately, so the two waits together can
    // last up to twice `bound`.
    if (!systemctl.waitForStarted(static_cast<int>(bound.count()))) {
        error = QStringLiteral("cannot run %1: %2").arg(command, systemctl.errorString());
        return false;
    }
    if (!systemctl.waitForFinished(static_cast<int>(bound.count()))) {
        // After the kill it waits without a limit, so the process is gone before the call returns.
        systemctl.kill();
        systemctl.waitForFinished(-1);
        error = QStringLiteral("%1 did not finish within %2 ms").arg(command).arg(bound.count());
        return false;
    }
    // The exit code means something only after a normal exit, so a crash counts as failure
    // whatever the code.
    if (systemctl.exitStatus() != QProcess::NormalExit || systemctl.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(systemctl.readAllStandardError()).trimmed();
        error = QStringLiteral("%1 failed (exit status %2)%3")
                    .arg(command)
                    .arg(systemctl.exitCode())
                    .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said);
        return false;
    }
    return true;
}

}  // namespace kv5
