#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

#include "show_requests.h"
#include "systemd_user.h"

namespace kv5 {

// A start by hand that finds the manager's address held by the user's socket unit.
//
// With kv5manager.socket enabled, systemd listens on the manager's address while no manager
// runs, and starts kv5manager.service (the manager with -Automation, handed that socket) at
// the first connection. A person who starts the manager by hand meanwhile, from the desktop
// entry say, cannot listen there. Rather than fail, the start goes through the unit: it
// starts the service and asks that manager to show its window, as a second start by hand
// asks a running one; being asked puts the person in control of it, so it stays after its
// last client as one started by hand does. The person always gets the manager's window,
// and clients keep the one address.
//
// The service runs in the user manager's environment, which a desktop session may not have
// given its display. The display variables of this start go there first, so that the
// service opens its windows where the person is; a start that has no display itself passes
// none, and a manager that runs without one anyway is reported as such.
class SocketUnitHandOver {
public:
    enum class Outcome {
        NotTheUnit,   // the socket unit is not what holds the address
        HandedOver,   // the unit's manager shows its window
        Headless,     // the unit's manager runs, but nobody can see its windows
        StartFailed,  // systemd did not start the service
        NotAnswered,  // the service was started, but its manager did not take the request
    };
    struct Result {
        Outcome outcome;
        QString detail;  // why it failed, for StartFailed and NotAnswered
    };

    // Asks the manager that runs to show itself, waiting for it to start.
    using Ask = std::function<ShowRequests::Answer()>;

    SocketUnitHandOver(SystemdUser& systemd, Ask ask);

    // For a start by hand whose own listening failed, after it has let go of the instance
    // lock (which the service's manager must take). `environment` is this process's;
    // `personSees` whether it has a display to pass on.
    Result Run(const QProcessEnvironment& environment, bool personSees);

    // What tells a program where the person's display is.
    static const QStringList& DisplayVariables();

private:
    SystemdUser& systemd_;
    Ask ask_;
};

}  // namespace kv5
