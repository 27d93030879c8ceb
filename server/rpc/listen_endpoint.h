#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace kv5 {

struct AutomationSettings;

// The checked form of the [Automation] settings: an address to bind, a port, and the TLS
// configuration when a certificate and key are given. A setting that is given but unusable
// stops the manager with the reason instead of quietly listening somewhere else or without
// the encryption the person asked for.
struct ListenEndpoint {
    QHostAddress address;
    quint16 port = 0;
    std::optional<QSslConfiguration> tls;

    // An IP address, or "localhost" for the loopback address.
    static std::optional<ListenEndpoint> From(const AutomationSettings& settings, QString& error);
};

}  // namespace kv5
