/*
 * Runs the serving side of the manager. Start goes from settings to token, object factory and
 * server, and publishes the runtime files once the server is serving; Stop undoes this in reverse,
 * then polls until the ports have let go or a deadline passes. Objects created for clients are
 * wrapped in CountedObject, so live_ passes each change to lifetime_, which holds the callback
 * that asks for the end. A failing Start leaves its stage in failedStep_. Until Start has built
 * them, server_ and objects_ are null, and the methods that can run earlier check for that.
 */
#include "manager_process.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "auth_token.h"
#include "automation_settings.h"
#include "counted_object.h"
#include "descriptor_reserve.h"
#include "listen_endpoint.h"

namespace kv5 {

namespace {

// How often Stop looks whether the ports have let go; the wait itself must not block the
// loop the engines may still need.
constexpr std::chrono::milliseconds kRetirePollInterval{20};

}  // namespace

ManagerProcess::ManagerProcess(const QString& configPath, bool startedByAutomation,
                               std::function<void()> endWanted, CKV5PortManager::UiFactory ui)
    : store_(configPath.isEmpty() ? ConfigStore::DefaultPath() : configPath),
      uiFactory_(std::move(ui)),
      lifetime_(startedByAutomation, std::move(endWanted)),
      live_([this](int live) { lifetime_.ObjectsChanged(live); }) {
    // The timer is only prepared here; Stop starts it and WaitForPorts stops it.
    retirePoll_.setInterval(kRetirePollInterval);
    QObject::connect(&retirePoll_, &QTimer::timeout, [this] { WaitForPorts(); });
}

ManagerProcess::~ManagerProcess() {
    // The files go before the server they lead clients to. After Stop both are already null and
    // these resets do nothing. The server is dropped explicitly while objects_ and live_, which
    // its creation callback uses, still exist.
    tokenFile_.reset();
    endpointFile_.reset();
    server_.reset();
}

bool ManagerProcess::Start(QString& error, int inheritedFd) {
    DescriptorReserve::RaiseSoftLimit();
    const AutomationSettings settings = AutomationSettings::Read(store_);
    for (const QString& warning : settings.warnings) {
        std::fprintf(stderr, "KV5ManagerPlus: warning: %s\n", qPrintable(warning));
    }
    const std::optional<ListenEndpoint> endpoint = ListenEndpoint::From(settings, error);
    if (!endpoint) {
        failedStep_ = Step::Settings;
        return false;
    }
    token_ = AuthToken::Generate();
    if (token_.empty()) {
        failedStep_ = Step::Publish;
        error = QStringLiteral("cannot read random bytes for the token");
        return false;
    }
    // Reads the store on each call, so the settings are fetched when an engine asks for them, not
    // fixed when the manager starts.
    auto engineSettings = [this] { return store_.ReadEngineSettings(); };
    objects_ = uiFactory_ ? std::make_unique<ObjectFactory>(engineSettings, uiFactory_)
                          : std::make_unique<ObjectFactory>(engineSettings, &headless_);
    objects_->Ports().SetChangeListener(connectionsChanged_);
    server_ = std::make_unique<RpcServer>(
        [this](std::string_view progid) -> std::unique_ptr<AutomationObject> {
            std::unique_ptr<AutomationObject> object = objects_->Create(progid);
            // A null object is passed on unwrapped; wrapping it would raise the live count for
            // something no client received.
            if (object == nullptr) {
                return nullptr;
            }
            return std::make_unique<CountedObject>(std::move(object), live_);
        },
        ConnectionPolicy(token_, settings.allowedOrigins), settings.limits);
    server_->AnnouncePrompts(objects_->Prompts());
    // A descriptor of 0 or more is the socket systemd handed over and is adopted; a negative one
    // means the manager has to listen on the endpoint itself.
    const bool serving = inheritedFd >= 0 ? server_->Adopt(inheritedFd, *endpoint, error)
                                          : server_->Listen(*endpoint, error);
    if (!serving) {
        failedStep_ = Step::Listen;
        return false;
    }
    for (const QString& warning : server_->Warnings()) {
        std::fprintf(stderr, "KV5ManagerPlus: warning: %s\n", qPrintable(warning));
    }
    if (!endpoint->tls && !endpoint->address.isLoopback()) {
        std::fprintf(stderr,
                     "KV5ManagerPlus: warning: listening on %s without TLS; tokens cross the "
                     "network in clear text\n",
                     qPrintable(endpoint->address.toString()));
    }
    // Comes last, so the files do not appear before the server can take the clients they attract.
    return Publish(error);
}

// The address first: a client that finds the token finds the address too. One URL a line:
// the one to use first, then the others this manager serves.
bool ManagerProcess::Publish(QString& error) {
    std::string reason;
    std::string urls;
    for (const QUrl& url : server_->Urls()) {
        urls += url.toString().toStdString() + "\n";
    }
    endpointFile_ = RuntimeFile::Publish("endpoint", urls, reason);
    // When the address file fails, the token is not attempted and tokenFile_ stays null, so the
    // single test below catches either failure and reason belongs to the one that happened.
    if (endpointFile_ != nullptr) {
        tokenFile_ = RuntimeFile::Publish("token", token_ + "\n", reason);
    }
    if (tokenFile_ == nullptr) {
        failedStep_ = Step::Publish;
        error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

void ManagerProcess::Stop(std::function<void()> ended) {
    // Only the first call counts: a later one returns at once and its callback is dropped.
    if (stopping_) {
        return;
    }
    stopping_ = true;
    ended_ = std::move(ended);
    tokenFile_.reset();
    endpointFile_.reset();
    if (server_ != nullptr) {
        server_->Shutdown();
    }
    if (objects_ != nullptr) {
        objects_->Ports().RetireAll();
    }
    // The deadline must be set before WaitForPorts compares against it. If the ports are already
    // free, that direct call runs the callback and empties ended_, so the timer is not started;
    // otherwise the timer repeats the check.
    retireDeadline_ = std::chrono::steady_clock::now() + kRetireBound;
    WaitForPorts();
    if (ended_) {
        retirePoll_.start();
    }
}

void ManagerProcess::WaitForPorts() {
    // A zero timeout only asks whether the ports are done, which keeps the event loop running
    // between polls.
    const bool free =
        objects_ == nullptr || objects_->Ports().WaitRetired(std::chrono::milliseconds(0));
    // Past the deadline the callback runs even with a port still busy, so a stuck port cannot put
    // it off indefinitely.
    if (!free && std::chrono::steady_clock::now() < retireDeadline_) {
        return;
    }
    if (!free) {
        std::fprintf(stderr, "KV5ManagerPlus: a port is still ending; waiting for it\n");
    }
    retirePoll_.stop();
    if (ended_) {
        // Moved out and cleared before the call, so that it runs once even if it leads back here.
        // The explicit nullptr is needed because a moved-from std::function has an unspecified
        // value.
        std::function<void()> ended = std::move(ended_);
        ended_ = nullptr;
        ended();
    }
}

void ManagerProcess::FillConnectionList(std::vector<ConnectionRow>& rows) const {
    if (objects_ != nullptr) {
        objects_->Ports().FillConnectionList(rows);
    }
}

std::vector<PortUse> ManagerProcess::PortsInUse() const {
    return objects_ != nullptr ? objects_->Ports().PortsInUse() : std::vector<PortUse>{};
}

ClassRegistration::Server ManagerProcess::RegistrationEntry() const {
    ClassRegistration::Server entry;
    std::error_code ec;
    // With the error code, a failed read gives an empty path instead of an exception.
    entry.path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    const AutomationSettings settings = AutomationSettings::Read(store_);
    QString ignored;
    const std::optional<ListenEndpoint> endpoint = ListenEndpoint::From(settings, ignored);
    // Without a usable endpoint, or with port 0, there is no fixed address to register, so the
    // entry carries the path alone.
    if (!endpoint || endpoint->port == 0) {
        return entry;
    }
    const QString host = endpoint->address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(endpoint->address.toString())
                             : endpoint->address.toString();
    const QString hostPort = QStringLiteral("%1:%2").arg(host).arg(endpoint->port);
    entry.endpoint =
        QStringLiteral("%1://%2/")
            .arg(endpoint->tls ? QStringLiteral("wss") : QStringLiteral("ws"), hostPort)
            .toStdString();
    entry.listenStream = hostPort.toStdString();
    return entry;
}

}  // namespace kv5
