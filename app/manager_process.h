#pragma once

#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "automation_lifetime.h"
#include "class_registration.h"
#include "config_store.h"
#include "headless_ui.h"
#include "kv5_port_manager.h"
#include "live_object_count.h"
#include "object_factory.h"
#include "rpc_server.h"
#include "runtime_file.h"

namespace kv5 {

// The running manager: the configuration, the objects and their ports, the transport and
// the files that tell local clients where it listens and which token to show.
//
// Lives on the main thread. Start brings it up; Stop takes it down while the event loop
// still runs, because an engine ending its device connection may still need the loop (a
// window the engine opens is answered there).
//
// Every object it hands out is counted while a client holds it; a manager started by a
// client's activation asks to end (`endWanted`) once the count has stayed at zero for the
// lifetime's grace period.
class ManagerProcess {
public:
    // How long Stop waits for the ports to let go of their lines. Each engine's end takes
    // the device's pause after closing (2.5 s) and at most the cancelling of an open check.
    static constexpr std::chrono::milliseconds kRetireBound{30000};

    // Each port's engine reaches the person through windows made by `ui`; without it the
    // engines behave as with nobody at the screen.
    ManagerProcess(const QString& configPath, bool startedByAutomation,
                   std::function<void()> endWanted, CKV5PortManager::UiFactory ui = {});
    ~ManagerProcess();
    ManagerProcess(const ManagerProcess&) = delete;
    ManagerProcess& operator=(const ManagerProcess&) = delete;

    // Listens and publishes the token and the address; false with the reason when the
    // settings are unusable, the port is taken or the files cannot be written.
    // With `inheritedFd` >= 0 it serves on that listening socket instead of binding its own.
    bool Start(QString& error, int inheritedFd = -1);
    // Where Start failed: the transport's address (its settings, or listening there) or
    // publishing it to local clients (the token, the runtime files).
    enum class Step { Settings, Listen, Publish };
    Step FailedStep() const { return failedStep_; }
    QUrl Url() const { return server_ ? server_->Url() : QUrl(); }

    // Removes the files, stops the transport (every object released, so every port
    // detached), ends every port and calls `ended` once the ports have let go of their
    // lines or kRetireBound has passed.
    // Later calls, once ending, are ignored.
    void Stop(std::function<void()> ended);

    // What the registration records of this manager: its path, and the address the
    // configuration makes it listen on.
    ClassRegistration::Server RegistrationEntry() const;
    int LiveObjects() const { return live_.Value(); }

    ConfigStore& Store() { return store_; }
    // The rows of the connections list; none before Start.
    void FillConnectionList(std::vector<ConnectionRow>& rows) const;
    // The ports in use with their clients and open checks; none before Start.
    std::vector<PortUse> PortsInUse() const;
    // Called whenever those rows may have changed, from any thread (the port manager's change
    // listener). Set before Start.
    void SetConnectionsChanged(std::function<void()> changed) {
        connectionsChanged_ = std::move(changed);
    }
    // A person's start by hand handed over to this manager: it stays until they end it.
    void PutUserInControl() { lifetime_.PutUserInControl(); }
    // The lifetime asks it whether the main window may end by itself.
    void SetMainWindowCheck(std::function<bool()> enabled) {
        lifetime_.SetMainWindowCheck(std::move(enabled));
    }

private:
    bool Publish(QString& error);
    void WaitForPorts();

    ConfigStore store_;
    HeadlessUi headless_;
    CKV5PortManager::UiFactory uiFactory_;
    std::function<void()> connectionsChanged_;
    // Before the objects, whose end they hear.
    AutomationLifetime lifetime_;
    LiveObjectCount live_;
    // Before the server: every object the server holds refers to the factory's ports.
    std::unique_ptr<ObjectFactory> objects_;
    std::unique_ptr<RpcServer> server_;
    std::string token_;
    std::unique_ptr<RuntimeFile> tokenFile_;
    std::unique_ptr<RuntimeFile> endpointFile_;
    QTimer retirePoll_;
    std::chrono::steady_clock::time_point retireDeadline_;
    std::function<void()> ended_;
    bool stopping_ = false;
    Step failedStep_ = Step::Settings;
};

}  // namespace kv5
