#pragma once

#include <QString>
#include <QStringList>

namespace kv5 {

// What a start by hand asks of the user's systemd when the manager's socket unit holds the
// manager's address: whether the unit listens, the session's display for the units it
// starts, and the start of the manager's service. Systemctl is the real one; tests stand in
// for it.
class SystemdUser {
public:
    virtual ~SystemdUser() = default;

    // Whether the socket unit is active, that is listening for the manager.
    virtual bool SocketUnitActive() = 0;
    // Copies the variables `names` from this process's environment into the environment
    // systemd starts the user's services with.
    virtual bool ImportEnvironment(const QStringList& names, QString& error) = 0;
    // Starts the manager's service, which is handed the socket unit's listening socket.
    virtual bool StartService(QString& error) = 0;
};

}  // namespace kv5
