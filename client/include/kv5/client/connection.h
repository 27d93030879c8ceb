#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connect_options.h"
#include "endpoint.h"
#include "error.h"
#include "value.h"

namespace kv5::client {

class WsChannel;

// An object the manager made for this connection.
using ObjectId = std::int64_t;

// One connection to a KV5 manager: a WebSocket carrying JSON-RPC 2.0, on which this program
// creates automation objects and calls their members.
//
// Calls are synchronous: each sends one request and waits for its answer, bounded by the
// options' call time-out. A Connection may be shared by threads; their calls take turns, as
// the manager answers one connection's requests in order anyway. Threads that must not wait
// for each other's device calls use a connection each.
//
// Failures to reach the manager or to get an answer are thrown as Error (see error.h); a
// member's own failure comes back as its status code. Closing the connection, or its end,
// makes the manager release every object it created, as if each were released here.
class Connection {
public:
    // Connects and opens the WebSocket; throws Error when the host string is not usable, no
    // token is found, or the manager cannot be reached within the connect time-out. A local
    // host without a port is this user's manager wherever it listens (it publishes its
    // address beside its token), else on the default port. When no local manager runs, the
    // registered one is started (see ConnectOptions::startManager). A manager older than
    // kMinimumManagerVersion (version.h), or one that names no version, is refused with
    // Error(Connect), the message naming both versions.
    explicit Connection(std::string_view host = "localhost", ConnectOptions options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const Endpoint& Where() const { return endpoint_; }
    // False once the connection has ended or failed; every call then throws Disconnected.
    bool IsOpen() const;
    // Ends the connection politely, after a call another thread has under way. Idempotent;
    // never throws.
    void Close() noexcept;

    // "KV5Manager.Korvel5" (or "KV5Manager.Korvel5.1"): a device automation object.
    ObjectId Create(std::string_view progid);
    void Release(ObjectId object);
    // The interface behind the program id, as the manager describes it: its name, help,
    // program ids and every member with dispid, parameters and result kind.
    nlohmann::json Describe(std::string_view progid);
    // Calls a member by name; `args` are its in-parameters in order (the out parameter is
    // not passed: it comes back as the reply's value).
    Reply Invoke(ObjectId object, std::string_view member, const std::vector<Value>& args);

    // Any method with any params: the result, or Error(Rpc) with the manager's error code
    // (Error(ArgumentRejected) for -32602, its arguments refused).
    nlohmann::json Request(std::string_view method, nlohmann::json params);

    // What the manager sends of its own accord, outside the answers (a JSON-RPC
    // notification: a method and no id), such as the "prompt"s that follow a watchPrompts
    // request. The handler runs on the thread of the call that is waiting when it comes, and
    // must not call this connection. Without one, such messages are passed over.
    using NotificationHandler =
        std::function<void(const std::string& method, const nlohmann::json& params)>;
    void OnNotification(NotificationHandler handler);

private:
    void Open(const Endpoint& named);
    bool NothingRuns(const Endpoint& named, const Error& e) const;
    void StartAndOpen(const Endpoint& named, const Error& first);
    void RefuseAnOlderManager();
    nlohmann::json Exchange(const std::string& text, std::int64_t id);
    nlohmann::json Answer(const nlohmann::json& message, std::int64_t id);
    [[noreturn]] void Fail(const Error& error);

    Endpoint endpoint_;
    ConnectOptions options_;
    std::mutex turn_;
    std::unique_ptr<WsChannel> channel_;
    std::int64_t nextId_ = 1;
    NotificationHandler notified_;
};

}  // namespace kv5::client
