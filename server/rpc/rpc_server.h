#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QUrl>
#include <QWebSocketServer>

#include <cstddef>
#include <map>
#include <memory>

#include "completion_queue.h"
#include "connection_policy.h"
#include "listen_endpoint.h"
#include "object_registry.h"
#include "rpc_connection.h"
#include "rpc_dispatcher.h"
#include "rpc_limits.h"

namespace kv5 {

// The automation transport: JSON-RPC 2.0 over WebSocket text frames, on the main thread's
// event loop. It lets in the connections the policy allows, keeps each connection's
// objects, and takes the results of calls back from the ports' strands.
//
// A connection is judged when its upgrade request has been read: a foreign Origin is
// refused during the handshake (the browser sees HTTP 403 and never opens the socket); a
// missing or wrong token, which Qt lets us see only once the socket is open, gets one
// -32002 error message and is closed with code 1008 (policy violation) before any request
// is read. One connection more than an address may hold is turned away the same way, with
// -32003.
class RpcServer : public QObject {
public:
    RpcServer(RpcDispatcher::Factory factory, ConnectionPolicy policy, RpcLimits limits = {},
              QObject* parent = nullptr);
    // Releases every object and drops every connection at once.
    ~RpcServer() override;
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // false, with the reason, when the port cannot be bound.
    bool Listen(const ListenEndpoint& endpoint, QString& error);
    // Serves on a socket that already listens (one systemd passed at socket activation);
    // the endpoint gives only the TLS configuration.
    bool Adopt(qintptr listeningFd, const ListenEndpoint& endpoint, QString& error);
    // The port bound (the chosen one when the endpoint asked for 0).
    quint16 Port() const;
    // ws://ADDRESS:PORT/, or wss:// with TLS.
    QUrl Url() const;

    // The end of the manager: no new connections, every open one closed (going away), every
    // object released now, even one whose call is still running on its port; calls in
    // flight are not answered.
    void Shutdown();

    std::size_t ConnectionCount() const { return connections_.size(); }
    std::size_t ObjectCount() const { return objects_.Count(); }
    // Over every connection: answers the kernel has not taken yet, requests not started.
    qint64 UnsentBytes() const;
    std::size_t WaitingCount() const;

private:
    bool Prepare(const ListenEndpoint& endpoint, QString& error);
    void WatchCompletions();
    void Accept();
    bool AddressFull(const QHostAddress& peer) const;
    void Refuse(QWebSocket* socket, ConnectionPolicy::Verdict verdict);
    void TurnAway(QWebSocket* socket, RpcError code, const QString& reason);
    void ConnectionClosed(ConnectionId id);
    void TakeCompletions();

    ConnectionPolicy policy_;
    const RpcLimits limits_;
    ObjectRegistry objects_;
    std::shared_ptr<CompletionQueue> completions_ = std::make_shared<CompletionQueue>();
    RpcDispatcher dispatcher_;
    QWebSocketServer* server_ = nullptr;
    QSocketNotifier* completionsReady_ = nullptr;
    std::map<ConnectionId, RpcConnection*> connections_;
    ConnectionId nextConnection_ = 1;
    bool secure_ = false;
    bool shutDown_ = false;
};

}  // namespace kv5
