#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

#include "check_steps.h"
#include "ws_test_client.h"

namespace kv5::bench {

// A till on the automation transport as any program writes one: a WebSocket that shows the
// token, one KV5Manager.Korvel5 object logged in on a port, and a check sent member by
// member (a round trip each) or as one JSON-RPC batch (one round trip for the check).
class RemoteTill {
public:
    static constexpr std::chrono::seconds kCallBound{30};

    explicit RemoteTill(std::string name) : name_(std::move(name)) {}

    // Opens ws://127.0.0.1:port/ with the token, creates the object and logs in; false,
    // with the reason on standard error, when any of it failed.
    bool Open(std::uint16_t port, const std::string& token, int comPort);
    // Done and the object released; the connection closed.
    void Close();

    bool CheckByMembers(int lines);
    bool CheckAsBatch(int lines);
    // A call that never reaches the device: the round trip alone.
    bool PortNumber();

private:
    // Sends one request and gives its whole answer (empty when none came in the bound).
    QJsonObject Call(const QString& method, const QJsonObject& params);
    QJsonObject Invoke(const QString& member, const QJsonArray& args);
    // Whether an invoke's result is S_OK; says why not on standard error.
    bool Succeeded(const QString& member, const QJsonObject& answer) const;
    QByteArray BatchOf(const std::vector<CheckSteps::Step>& steps);

    std::string name_;
    test::WsTestClient socket_;
    qint64 object_ = -1;
    int nextId_ = 1;
};

}  // namespace kv5::bench
