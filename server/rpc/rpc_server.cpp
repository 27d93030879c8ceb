#include "rpc_server.h"

#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

#include <vector>

namespace kv5 {

namespace {

struct Refusal {
    ConnectionPolicy::Verdict verdict;
    const char* message;
};
constexpr Refusal kRefusals[] = {
    {ConnectionPolicy::Verdict::NoToken, "not authorised: no token"},
    {ConnectionPolicy::Verdict::WrongToken, "not authorised: wrong token"},
    {ConnectionPolicy::Verdict::ForeignOrigin, "not authorised: origin not allowed"},
};

QString RefusalText(ConnectionPolicy::Verdict verdict) {
    for (const Refusal& r : kRefusals) {
        if (r.verdict == verdict) {
            return QString::fromLatin1(r.message);
        }
    }
    return QStringLiteral("not authorised");
}

}  // namespace

RpcServer::RpcServer(RpcDispatcher::Factory factory, ConnectionPolicy policy, RpcLimits limits,
                     QObject* parent)
    : QObject(parent),
      policy_(std::move(policy)),
      limits_(std::move(limits)),
      dispatcher_(std::move(factory), objects_, completions_, limits_.maxObjectsPerConnection) {}

RpcServer::~RpcServer() {
    Shutdown();
    for (auto& [id, connection] : connections_) {
        delete connection;
    }
    connections_.clear();
}

bool RpcServer::Prepare(const ListenEndpoint& endpoint, QString& error) {
    if (!completions_->Valid()) {
        error = QStringLiteral("cannot create the event that carries results back");
        return false;
    }
    secure_ = endpoint.tls.has_value();
    server_ = new QWebSocketServer(
        QStringLiteral("KV5ManagerPlus"),
        secure_ ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (secure_) {
        server_->setSslConfiguration(*endpoint.tls);
    }
    connect(server_, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* request) {
                request->setAllowed(policy_.OriginAllowed(request->origin()));
            });
    connect(server_, &QWebSocketServer::newConnection, this, [this] { Accept(); });
    return true;
}

void RpcServer::WatchCompletions() {
    completionsReady_ = new QSocketNotifier(completions_->Fd(), QSocketNotifier::Read, this);
    connect(completionsReady_, &QSocketNotifier::activated, this, [this] { TakeCompletions(); });
}

bool RpcServer::Listen(const ListenEndpoint& endpoint, QString& error) {
    if (!Prepare(endpoint, error)) {
        return false;
    }
    if (!server_->listen(endpoint.address, endpoint.port)) {
        error = QStringLiteral("cannot listen on %1 port %2: %3")
                    .arg(endpoint.address.toString())
                    .arg(endpoint.port)
                    .arg(server_->errorString());
        return false;
    }
    WatchCompletions();
    return true;
}

bool RpcServer::Adopt(qintptr listeningFd, const ListenEndpoint& endpoint, QString& error) {
    if (!Prepare(endpoint, error)) {
        return false;
    }
    if (!server_->setSocketDescriptor(listeningFd)) {
        error = QStringLiteral("cannot serve on the socket passed by systemd: %1")
                    .arg(server_->errorString());
        return false;
    }
    WatchCompletions();
    return true;
}

quint16 RpcServer::Port() const {
    return server_ != nullptr ? server_->serverPort() : 0;
}

QUrl RpcServer::Url() const {
    QUrl url;
    url.setScheme(secure_ ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(server_ != nullptr ? server_->serverAddress().toString() : QString());
    url.setPort(Port());
    url.setPath(QStringLiteral("/"));
    return url;
}

void RpcServer::Accept() {
    while (server_->hasPendingConnections()) {
        QWebSocket* socket = server_->nextPendingConnection();
        RpcConnection::ApplyLimits(*socket);
        const ConnectionPolicy::Verdict verdict =
            policy_.Check(socket->request(), socket->origin());
        if (shutDown_ || verdict != ConnectionPolicy::Verdict::Allowed) {
            Refuse(socket, verdict);
            continue;
        }
        if (AddressFull(socket->peerAddress())) {
            TurnAway(socket, RpcError::TooManyRequests,
                     QStringLiteral("too many connections from this address; %1 at most")
                         .arg(limits_.maxConnectionsPerAddress));
            continue;
        }
        const ConnectionId id = nextConnection_++;
        connections_[id] = new RpcConnection(
            id, socket, dispatcher_, limits_,
            [this](ConnectionId closed) { ConnectionClosed(closed); }, this);
    }
}

// A walk over the connections, once an accepted connection; an IPv4 client reached over an
// IPv6 socket counts with its IPv4 address.
bool RpcServer::AddressFull(const QHostAddress& peer) const {
    std::size_t count = 0;
    for (const auto& [id, connection] : connections_) {
        if (connection->Peer().isEqual(peer, QHostAddress::TolerantConversion)) {
            ++count;
        }
    }
    return count >= limits_.maxConnectionsPerAddress;
}

qint64 RpcServer::UnsentBytes() const {
    qint64 total = 0;
    for (const auto& [id, connection] : connections_) {
        total += connection->UnsentBytes();
    }
    return total;
}

std::size_t RpcServer::WaitingCount() const {
    std::size_t total = 0;
    for (const auto& [id, connection] : connections_) {
        total += connection->WaitingCount();
    }
    return total;
}

void RpcServer::Refuse(QWebSocket* socket, ConnectionPolicy::Verdict verdict) {
    if (shutDown_) {
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        RpcConnection::CloseSocket(*socket, QWebSocketProtocol::CloseCodeGoingAway,
                                   QStringLiteral("the manager is ending"));
        return;
    }
    TurnAway(socket, RpcError::NotAuthorised, RefusalText(verdict));
}

// One error message said to the connection (id null), then the close: a client sees why
// whether it reads messages or close reasons.
void RpcServer::TurnAway(QWebSocket* socket, RpcError code, const QString& reason) {
    socket->setParent(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->sendTextMessage(QString::fromUtf8(JsonRpc::Error(QJsonValue::Null, code, reason)));
    RpcConnection::CloseSocket(*socket, QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

void RpcServer::ConnectionClosed(ConnectionId id) {
    objects_.ReleaseAllOf(id);
    const auto it = connections_.find(id);
    if (it != connections_.end()) {
        it->second->deleteLater();
        connections_.erase(it);
    }
}

void RpcServer::TakeCompletions() {
    for (Completion& c : completions_->Take()) {
        dispatcher_.Complete(std::move(c));
    }
}

void RpcServer::Shutdown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    if (server_ != nullptr) {
        server_->close();
    }
    // Closing may report the disconnection at once, which takes the connection out of the
    // table; so the table is walked from a copy.
    std::vector<RpcConnection*> open;
    for (const auto& [id, connection] : connections_) {
        open.push_back(connection);
    }
    for (RpcConnection* connection : open) {
        connection->Close(QWebSocketProtocol::CloseCodeGoingAway,
                          QStringLiteral("the manager is ending"));
    }
    dispatcher_.ForgetPending();
    objects_.ReleaseAll();
}

}  // namespace kv5
