#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <memory>

#include "ws_test_client.h"

namespace kv5::test {

// Status codes as clients see them.
inline constexpr qint64 kOk = 0;
inline constexpr qint64 kFail = 0x80004005;

// A login with its probe cycles, or a command left to its time-out and the counters read
// after it, with room for a loaded machine.
inline constexpr std::chrono::milliseconds kDeviceBound{30000};

// One client with one IKorvel5 object, talking JSON-RPC to the manager as a till does.
struct FaultTill {
    std::unique_ptr<WsTestClient> client;
    qint64 object = -1;

    QJsonObject Call(const QString& member, const QJsonArray& args = {},
                     std::chrono::milliseconds bound = kDeviceBound) {
        return client->Invoke(object, member, args, bound);
    }
    qint64 Hr(const QString& member, const QJsonArray& args = {}) {
        return Call(member, args).value("hr").toInteger(-1);
    }
    // Sends the call without waiting for its answer; the request's id.
    int Send(const QString& member, const QJsonArray& args = {}) {
        return client->Request("invoke", WsTestClient::InvokeParams(object, member, args));
    }
    // The answer to a call sent before; empty when none came within the bound.
    QJsonObject Answer(std::chrono::milliseconds bound = kDeviceBound) {
        return client->Next(bound).value_or(QJsonObject()).value("result").toObject();
    }
    QJsonArray InitArgs(int port) const { return {port, "Ivanova", "0000000000", 1, "Kasa"}; }
    qint64 Init(int port) { return Call("Init", InitArgs(port)).value("hr").toInteger(-1); }
};

}  // namespace kv5::test
