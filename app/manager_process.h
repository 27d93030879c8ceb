#pragma once

#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "config_store.h"
#include "headless_ui.h"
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
class ManagerProcess {
public:
    // How long Stop waits for the ports to let go of their lines. Each engine's end takes
    // the device's pause after closing (2.5 s) and at most the cancelling of an open check.
    static constexpr std::chrono::milliseconds kRetireBound{30000};

    explicit ManagerProcess(const QString& configPath);
    ~ManagerProcess();
    ManagerProcess(const ManagerProcess&) = delete;
    ManagerProcess& operator=(const ManagerProcess&) = delete;

    // Listens and publishes the token and the address; false with the reason when the
    // settings are unusable, the port is taken or the files cannot be written.
    bool Start(QString& error);
    QUrl Url() const { return server_ ? server_->Url() : QUrl(); }

    // Removes the files, stops the transport (every object released, so every port
    // detached), ends every port and calls `ended` once the ports have let go of their
    // lines or kRetireBound has passed.
    void Stop(std::function<void()> ended);

private:
    bool Publish(QString& error);
    void WaitForPorts();

    ConfigStore store_;
    HeadlessUi ui_;
    // Before the server: every object the server holds refers to the factory's ports.
    std::unique_ptr<ObjectFactory> objects_;
    std::unique_ptr<RpcServer> server_;
    std::string token_;
    std::unique_ptr<RuntimeFile> tokenFile_;
    std::unique_ptr<RuntimeFile> endpointFile_;
    QTimer retirePoll_;
    std::chrono::steady_clock::time_point retireDeadline_;
    std::function<void()> ended_;
};

}  // namespace kv5
