#include "manager_process.h"

#include <cstdio>

#include "auth_token.h"
#include "automation_settings.h"
#include "listen_endpoint.h"

namespace kv5 {

namespace {

// How often Stop looks whether the ports have let go; the wait itself must not block the
// loop the engines may still need.
constexpr std::chrono::milliseconds kRetirePollInterval{20};

}  // namespace

ManagerProcess::ManagerProcess(const QString& configPath)
    : store_(configPath.isEmpty() ? ConfigStore::DefaultPath() : configPath) {
    retirePoll_.setInterval(kRetirePollInterval);
    QObject::connect(&retirePoll_, &QTimer::timeout, [this] { WaitForPorts(); });
}

ManagerProcess::~ManagerProcess() {
    tokenFile_.reset();
    endpointFile_.reset();
    server_.reset();
}

bool ManagerProcess::Start(QString& error) {
    const AutomationSettings settings = AutomationSettings::Read(store_);
    const std::optional<ListenEndpoint> endpoint = ListenEndpoint::From(settings, error);
    if (!endpoint) {
        return false;
    }
    token_ = AuthToken::Generate();
    if (token_.empty()) {
        error = QStringLiteral("cannot read random bytes for the token");
        return false;
    }
    objects_ =
        std::make_unique<ObjectFactory>([this] { return store_.ReadEngineSettings(); }, &ui_);
    server_ = std::make_unique<RpcServer>(
        [this](std::string_view progid) { return objects_->Create(progid); },
        ConnectionPolicy(token_, settings.allowedOrigins));
    if (!server_->Listen(*endpoint, error)) {
        return false;
    }
    if (!endpoint->tls && !endpoint->address.isLoopback()) {
        std::fprintf(stderr,
                     "KV5ManagerPlus: warning: listening on %s without TLS; tokens cross the "
                     "network in clear text\n",
                     qPrintable(endpoint->address.toString()));
    }
    return Publish(error);
}

// The address first: a client that finds the token finds the address too.
bool ManagerProcess::Publish(QString& error) {
    std::string reason;
    endpointFile_ = RuntimeFile::Publish("endpoint", Url().toString().toStdString() + "\n", reason);
    if (endpointFile_ != nullptr) {
        tokenFile_ = RuntimeFile::Publish("token", token_ + "\n", reason);
    }
    if (tokenFile_ == nullptr) {
        error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

void ManagerProcess::Stop(std::function<void()> ended) {
    ended_ = std::move(ended);
    tokenFile_.reset();
    endpointFile_.reset();
    if (server_ != nullptr) {
        server_->Shutdown();
    }
    if (objects_ != nullptr) {
        objects_->Ports().RetireAll();
    }
    retireDeadline_ = std::chrono::steady_clock::now() + kRetireBound;
    WaitForPorts();
    if (ended_) {
        retirePoll_.start();
    }
}

void ManagerProcess::WaitForPorts() {
    const bool free =
        objects_ == nullptr || objects_->Ports().WaitRetired(std::chrono::milliseconds(0));
    if (!free && std::chrono::steady_clock::now() < retireDeadline_) {
        return;
    }
    if (!free) {
        std::fprintf(stderr, "KV5ManagerPlus: a port is still ending; waiting for it\n");
    }
    retirePoll_.stop();
    if (ended_) {
        std::function<void()> ended = std::move(ended_);
        ended_ = nullptr;
        ended();
    }
}

}  // namespace kv5
