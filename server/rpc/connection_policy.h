#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <string>

namespace kv5 {

// Who may open a connection: whoever shows the token, from a native program (no Origin
// header) or from a web page whose origin is listed in AllowedOrigins.
//
// The origin is the browser's guard against a foreign page driving the till through the
// person's own browser, which would otherwise reach 127.0.0.1 as freely as the till's page.
// A native program sends no Origin, and may claim any it likes, so for native programs the
// token alone decides.
class ConnectionPolicy {
public:
    enum class Verdict { Allowed, NoToken, WrongToken, ForeignOrigin };

    ConnectionPolicy(std::string token, const QStringList& allowedOrigins);

    // An empty origin (no header) is allowed. Origins compare without regard to case and
    // to a trailing '/', as browsers send them lower-case and without one.
    bool OriginAllowed(const QString& origin) const;

    // The token from "Authorization: Bearer T" or, for browsers, which cannot set headers on
    // a WebSocket, from the query "?token=T". The header wins when both are given.
    static QString PresentedToken(const QNetworkRequest& request);

    Verdict Check(const QNetworkRequest& request, const QString& origin) const;

private:
    static QString Normalised(const QString& origin);

    std::string token_;
    QStringList origins_;
};

}  // namespace kv5
