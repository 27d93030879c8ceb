#include "rpc_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "peer_process.h"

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

// After the connections that just went have been deleted.
constexpr int kTrimDelayMs = 100;

// Whom a connection counts against: on this machine the process that made it (or its user,
// when the kernel does not show us the process), whichever loopback address it came from;
// one address for a client elsewhere.
QString ClientOf(const WsSession& session) {
    const std::optional<PeerProcess::Id> process =
        PeerProcess::Of(session.LocalAddress().toString().toStdString(), session.LocalPort(),
                        session.PeerAddress().toString().toStdString(), session.PeerPort());
    if (process && process->pid != 0) {
        return QStringLiteral("process %1").arg(process->pid);
    }
    if (process) {
        return QStringLiteral("user %1").arg(process->uid);
    }
    bool mapped = false;
    const QHostAddress v4(session.PeerAddress().toIPv4Address(&mapped));
    return QStringLiteral("address %1")
        .arg(mapped ? v4.toString() : session.PeerAddress().toString());
}

QJsonObject PromptJson(const OpenPrompt& prompt) {
    return {{QStringLiteral("id"), static_cast<qint64>(prompt.id)},
            {QStringLiteral("port"), prompt.port},
            {QStringLiteral("kind"), QString::fromStdString(prompt.kind)},
            {QStringLiteral("text"), QString::fromStdString(prompt.text)}};
}

}  // namespace

RpcServer::RpcServer(RpcDispatcher::Factory factory, ConnectionPolicy policy, RpcLimits limits,
                     QObject* parent)
    : QObject(parent),
      policy_(std::move(policy)),
      limits_(std::move(limits)),
      dispatcher_(std::move(factory), objects_, completions_, limits_.maxObjectsPerConnection) {}

RpcServer::~RpcServer() {
    // The ports' strands may open windows until their engines end, after this server.
    if (prompts_ != nullptr) {
        prompts_->SetListener({});
    }
    Shutdown();
    for (auto& [id, connection] : connections_) {
        delete connection;
    }
    connections_.clear();
    for (WsSession* stranger : strangers_) {
        delete stranger;
    }
    strangers_.clear();
}

bool RpcServer::Prepare(const ListenEndpoint& endpoint, QString& error) {
    if (!completions_->Valid()) {
        error = QStringLiteral("cannot create the event that carries results back");
        return false;
    }
    tls_ = endpoint.tls;
    return true;
}

AcceptingServer* RpcServer::AddListener() {
    auto* listener =
        new AcceptingServer([this](int fd) { Accept(fd); }, [this](int fd) { Starved(fd); }, this);
    listeners_.push_back(listener);
    return listener;
}

void RpcServer::WatchCompletions() {
    completionsReady_ = new QSocketNotifier(completions_->Fd(), QSocketNotifier::Read, this);
    connect(completionsReady_, &QSocketNotifier::activated, this, [this] { TakeCompletions(); });
}

bool RpcServer::Listen(const ListenEndpoint& endpoint, QString& error) {
    if (!Prepare(endpoint, error)) {
        return false;
    }
    AcceptingServer* listener = AddListener();
    QString why;
    if (!listener->Listen(endpoint.address, endpoint.port, why)) {
        error = QStringLiteral("cannot listen on %1 port %2: %3")
                    .arg(endpoint.address.toString())
                    .arg(endpoint.port)
                    .arg(why);
        return false;
    }
    ListenOnLoopbackTwin(endpoint);
    WatchCompletions();
    return true;
}

// Not being able to take ::1 too is said, not fatal: clients find the manager at the
// address it publishes, and treat no other as the local manager.
void RpcServer::ListenOnLoopbackTwin(const ListenEndpoint& endpoint) {
    if (endpoint.address != QHostAddress(QHostAddress::LocalHost)) {
        return;
    }
    const QHostAddress twin(QHostAddress::LocalHostIPv6);
    AcceptingServer* listener = AddListener();
    QString why;
    if (!listener->Listen(twin, listeners_.front()->Port(), why)) {
        warnings_.append(QStringLiteral("cannot listen on [::1] port %1 as well: %2")
                             .arg(listeners_.front()->Port())
                             .arg(why));
        listeners_.pop_back();
        delete listener;
    }
}

bool RpcServer::Adopt(qintptr listeningFd, const ListenEndpoint& endpoint, QString& error) {
    if (!Prepare(endpoint, error)) {
        return false;
    }
    AcceptingServer* listener = AddListener();
    QString why;
    if (!listener->Adopt(static_cast<int>(listeningFd), why)) {
        error = QStringLiteral("cannot serve on the socket passed by systemd: %1").arg(why);
        return false;
    }
    WatchCompletions();
    return true;
}

quint16 RpcServer::Port() const {
    return listeners_.empty() ? 0 : listeners_.front()->Port();
}

QList<QUrl> RpcServer::Urls() const {
    QList<QUrl> urls;
    for (const AcceptingServer* listener : listeners_) {
        QUrl url;
        url.setScheme(tls_ ? QStringLiteral("wss") : QStringLiteral("ws"));
        url.setHost(listener->Address().toString());
        url.setPort(listener->Port());
        url.setPath(QStringLiteral("/"));
        urls.append(url);
    }
    return urls;
}

QUrl RpcServer::Url() const {
    const QList<QUrl> urls = Urls();
    if (!urls.isEmpty()) {
        return urls.front();
    }
    QUrl url;
    url.setScheme(tls_ ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPort(0);
    url.setPath(QStringLiteral("/"));
    return url;
}

void RpcServer::Accept(int descriptor) {
    ShedStrangers(limits_.maxStrangers == 0 ? 0 : limits_.maxStrangers - 1);
    QTcpSocket* socket = tls_ ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(descriptor);
        return;
    }
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        ssl->setSslConfiguration(*tls_);
        ssl->startServerEncryption();
    }
    auto* session = new WsSession(socket, RpcConnection::kMaxMessageBytes, this);
    strangers_.push_back(session);
    QTimer::singleShot(limits_.strangerDeadline, session, [this, session] {
        if (std::find(strangers_.begin(), strangers_.end(), session) != strangers_.end()) {
            session->Abort();
        }
    });
    session->Start({.originAllowed = [this](const QString& o) { return policy_.OriginAllowed(o); },
                    .opened = [this, session] { Admit(session); }},
                   [this, session] { SessionEnded(session, 0); });
}

// Out of descriptors: the oldest stranger goes, and the newcomer is taken at the next
// wake-up in its place; with no stranger to cut, the newcomer is taken with the descriptor
// kept in reserve and dropped, so that the loop does not wake for it again and again.
void RpcServer::Starved(int listeningFd) {
    if (!strangers_.empty()) {
        ShedStrangers(strangers_.size() - 1);
        return;
    }
    reserve_.DropOne(listeningFd);
}

void RpcServer::ShedStrangers(std::size_t keep) {
    while (strangers_.size() > keep) {
        WsSession* oldest = strangers_.front();
        strangers_.pop_front();
        oldest->Abort();
    }
}

void RpcServer::Admit(WsSession* session) {
    const ConnectionPolicy::Verdict verdict = policy_.Check(session->Request(), session->Origin());
    if (shutDown_) {
        session->Close(ws::CloseCode::GoingAway, QStringLiteral("the manager is ending"));
        return;
    }
    if (verdict != ConnectionPolicy::Verdict::Allowed) {
        TurnAway(session, RpcError::NotAuthorised, RefusalText(verdict));
        return;
    }
    const QString client = ClientOf(*session);
    if (const std::optional<QString> full = Crowded(client)) {
        TurnAway(session, RpcError::TooManyRequests, *full);
        return;
    }
    strangers_.erase(std::find(strangers_.begin(), strangers_.end(), session));
    const ConnectionId id = nextConnection_++;
    auto* connection = new RpcConnection(
        id, session, client, dispatcher_, limits_,
        [this] { return UnsentBytes() > static_cast<qint64>(limits_.maxUnsentTotalBytes); }, this);
    connections_[id] = connection;
    session->OnEnded([this, session, id] { SessionEnded(session, id); });
}

// Why one more connection of this client may not be kept, if it may not.
std::optional<QString> RpcServer::Crowded(const QString& client) const {
    if (connections_.size() >= limits_.maxConnections) {
        return QStringLiteral("too many connections; %1 at most").arg(limits_.maxConnections);
    }
    const auto mine =
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const auto& entry) { return entry.second->Client() == client; });
    if (static_cast<std::size_t>(mine) >= limits_.maxConnectionsPerAddress) {
        return QStringLiteral("too many connections from this client; %1 at most")
            .arg(limits_.maxConnectionsPerAddress);
    }
    return std::nullopt;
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

// One error message said to the connection (id null), then the close: a client sees why
// whether it reads messages or close reasons. It stays a stranger until it has gone.
void RpcServer::TurnAway(WsSession* session, RpcError code, const QString& reason) {
    session->SendText(JsonRpc::Error(QJsonValue::Null, code, reason));
    session->Close(ws::CloseCode::PolicyViolated, reason);
}

void RpcServer::SessionEnded(WsSession* session, ConnectionId id) {
    if (id == 0) {
        const auto it = std::find(strangers_.begin(), strangers_.end(), session);
        if (it != strangers_.end()) {
            strangers_.erase(it);
        }
        session->deleteLater();
        return;
    }
    objects_.ReleaseAllOf(id);
    promptWatchers_.erase(id);
    const auto it = connections_.find(id);
    if (it != connections_.end()) {
        it->second->Ended();
        it->second->deleteLater();
        connections_.erase(it);
    }
    TrimMemorySoon();
}

// What a connection's buffers took goes back to the system once it has gone, rather than
// staying in the allocator's free lists: after a burst of clients the manager shrinks again.
void RpcServer::TrimMemorySoon() {
    if (trimScheduled_) {
        return;
    }
    trimScheduled_ = true;
    QTimer::singleShot(kTrimDelayMs, this, [this] {
        trimScheduled_ = false;
        ::malloc_trim(0);
    });
}

void RpcServer::AnnouncePrompts(PromptBoard& board) {
    prompts_ = &board;
    // Told on a port's strand: the connections are the main thread's.
    board.SetListener([this](const OpenPrompt& prompt, bool open) {
        QMetaObject::invokeMethod(
            this, [this, prompt, open] { TellWatchers(prompt, open); }, Qt::QueuedConnection);
    });
    dispatcher_.SetPromptWatch([this](ConnectionId connection) {
        promptWatchers_.insert(connection);
        QJsonArray open;
        for (const OpenPrompt& prompt : prompts_->Current()) {
            open.append(PromptJson(prompt));
        }
        return open;
    });
}

void RpcServer::TellWatchers(const OpenPrompt& prompt, bool open) {
    QJsonObject params = PromptJson(prompt);
    params.insert(QStringLiteral("open"), open);
    const QByteArray message =
        QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                  {QStringLiteral("method"), QStringLiteral("prompt")},
                                  {QStringLiteral("params"), params}})
            .toJson(QJsonDocument::Compact);
    for (const ConnectionId id : promptWatchers_) {
        if (const auto it = connections_.find(id); it != connections_.end()) {
            it->second->Notify(message);
        }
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
    for (AcceptingServer* listener : listeners_) {
        listener->Close();
    }
    // Closing may report the disconnection at once, which takes the connection out of the
    // table; so the table is walked from a copy.
    std::vector<RpcConnection*> open;
    for (const auto& [id, connection] : connections_) {
        open.push_back(connection);
    }
    for (RpcConnection* connection : open) {
        connection->Close(ws::CloseCode::GoingAway, QStringLiteral("the manager is ending"));
    }
    ShedStrangers(0);
    dispatcher_.ForgetPending();
    objects_.ReleaseAll();
}

}  // namespace kv5
