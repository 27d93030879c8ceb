#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "accepting_server.h"
#include "completion_queue.h"
#include "connection_policy.h"
#include "descriptor_reserve.h"
#include "listen_endpoint.h"
#include "object_registry.h"
#include "prompt_board.h"
#include "rpc_connection.h"
#include "rpc_dispatcher.h"
#include "rpc_limits.h"
#include "ws_session.h"

namespace kv5 {

// The automation transport: JSON-RPC 2.0 over WebSocket text frames, on the main thread's
// event loop. It lets in the connections the policy allows, keeps each connection's
// objects, and takes the results of calls back from the ports' strands.
//
// A connection is judged when its upgrade request has been read: a foreign Origin is
// refused during the handshake (the browser sees HTTP 403 and never opens the socket); a
// missing or wrong token gets one -32002 error message once the socket is open and is closed
// with code 1008 (policy violation) before any request is read, so that a client learns why
// whether it reads messages or close reasons. One connection more than a client may hold,
// or than all may hold, is turned away the same way, with -32003.
//
// Until a connection has shown the token it is a stranger: strangers have a deadline to
// finish their upgrade, at most maxStrangers of them are kept (the oldest is cut for a
// newcomer), and they count against nothing a till that showed the token needs. When the
// process runs out of descriptors anyway, a reserved one lets the waiting connection be
// taken and dropped, so the loop never spins on it.
//
// Served on 127.0.0.1, the manager is served on ::1 at the same port as well, so that no
// other program can take the IPv6 loopback address at the port its clients know.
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
    // ws://ADDRESS:PORT/, or wss:// with TLS: the first address served.
    QUrl Url() const;
    // Every address served, the first first.
    QList<QUrl> Urls() const;
    // Why an address that was to be served as well is not (empty when all are).
    const QStringList& Warnings() const { return warnings_; }

    // The end of the manager: no new connections, every open one closed (going away), every
    // object released now, even one whose call is still running on its port; calls in
    // flight are not answered.
    void Shutdown();

    // The connections that ask (watchPrompts) are told of the board's prompts as they open
    // and close: {"jsonrpc": "2.0", "method": "prompt", "params": {"id", "port", "kind",
    // "text", "open"}}. The board must outlive the server, or be told to stop first.
    void AnnouncePrompts(PromptBoard& board);

    std::size_t ConnectionCount() const { return connections_.size(); }
    std::size_t StrangerCount() const { return strangers_.size(); }
    std::size_t ObjectCount() const { return objects_.Count(); }
    // Over every connection: answers the kernel has not taken yet, requests not started.
    qint64 UnsentBytes() const;
    std::size_t WaitingCount() const;

private:
    bool Prepare(const ListenEndpoint& endpoint, QString& error);
    AcceptingServer* AddListener();
    void ListenOnLoopbackTwin(const ListenEndpoint& endpoint);
    void WatchCompletions();
    void Accept(int descriptor);
    void Starved(int listeningFd);
    void ShedStrangers(std::size_t keep);
    void Admit(WsSession* session);
    std::optional<QString> Crowded(const QString& client) const;
    void TurnAway(WsSession* session, RpcError code, const QString& reason);
    void SessionEnded(WsSession* session, ConnectionId id);
    void TakeCompletions();
    void TrimMemorySoon();
    void TellWatchers(const OpenPrompt& prompt, bool open);

    ConnectionPolicy policy_;
    const RpcLimits limits_;
    ObjectRegistry objects_;
    std::shared_ptr<CompletionQueue> completions_ = std::make_shared<CompletionQueue>();
    RpcDispatcher dispatcher_;
    std::vector<AcceptingServer*> listeners_;
    std::optional<QSslConfiguration> tls_;
    QSocketNotifier* completionsReady_ = nullptr;
    std::map<ConnectionId, RpcConnection*> connections_;
    std::deque<WsSession*> strangers_;  // oldest first
    ConnectionId nextConnection_ = 1;
    QStringList warnings_;
    DescriptorReserve reserve_;
    bool trimScheduled_ = false;
    bool shutDown_ = false;
    PromptBoard* prompts_ = nullptr;
    std::set<ConnectionId> promptWatchers_;
};

}  // namespace kv5
