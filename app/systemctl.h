#pragma once

#include <QStringList>

#include <chrono>

#include "systemd_user.h"

namespace kv5 {

// The user's systemd through systemctl --user, run with an argument list (never through a
// shell) and waited for within a bound. Without systemctl, or without a user instance of
// systemd, the socket unit counts as not active.
class Systemctl : public SystemdUser {
public:
    static constexpr const char* kSocketUnit = "kv5manager.socket";
    static constexpr const char* kServiceUnit = "kv5manager.service";
    // A question answers at once; a start waits for systemd to have started the manager's
    // process (its start-up is waited for by the show request, not here).
    static constexpr std::chrono::milliseconds kQueryBound{10000};
    static constexpr std::chrono::milliseconds kStartBound{30000};

    bool SocketUnitActive() override;
    bool ImportEnvironment(const QStringList& names, QString& error) override;
    bool StartService(QString& error) override;

private:
    // True when systemctl ran and exited 0; else why not, in `error`.
    static bool Run(const QStringList& arguments, std::chrono::milliseconds bound, QString& error);
};

}  // namespace kv5
