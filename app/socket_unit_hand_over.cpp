#include "socket_unit_hand_over.h"

#include <cstdio>

namespace kv5 {

SocketUnitHandOver::SocketUnitHandOver(SystemdUser& systemd, Ask ask)
    : systemd_(systemd), ask_(std::move(ask)) {}

const QStringList& SocketUnitHandOver::DisplayVariables() {
    static const QStringList names{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                   QStringLiteral("XAUTHORITY")};
    return names;
}

SocketUnitHandOver::Result SocketUnitHandOver::Run(const QProcessEnvironment& environment,
                                                   bool personSees) {
    // Someone else listening there, or no systemd at all: the start fails as it would have.
    if (!systemd_.SocketUnitActive()) {
        return {Outcome::NotTheUnit, {}};
    }
    QStringList display;
    for (const QString& name : DisplayVariables()) {
        if (personSees && environment.contains(name)) {
            display << name;
        }
    }
    QString error;
    // Without it the service still serves its clients; only its windows stay out of sight,
    // which the show request then tells.
    if (!display.isEmpty() && !systemd_.ImportEnvironment(display, error)) {
        std::fprintf(stderr, "KV5ManagerPlus: warning: %s\n", qPrintable(error));
    }
    if (!systemd_.StartService(error)) {
        return {Outcome::StartFailed, error};
    }
    switch (ask_()) {
        case ShowRequests::Answer::Shown:
            return {Outcome::HandedOver, {}};
        case ShowRequests::Answer::Headless:
            return {Outcome::Headless, {}};
        case ShowRequests::Answer::None:
            break;
    }
    return {Outcome::NotAnswered,
            QStringLiteral("the manager that systemd started did not answer the request to "
                           "show itself")};
}

}  // namespace kv5
