/*
 * Runs an RPC server on a thread of its own for as long as one object lives. The constructor
 * starts the thread and waits until Run has either listened or failed, so the port is settled on
 * return; the destructor ends the event loop and joins the thread.
 */
#include "server_thread.h"

#include <QEventLoop>
#include <QHostAddress>

#include <cstdio>

#include "engine_settings.h"
#include "headless_ui.h"
#include "listen_endpoint.h"
#include "object_factory.h"
#include "rpc_server.h"

namespace kv5::bench {

namespace {

kv5::RpcLimits BenchLimits() {
    kv5::RpcLimits limits;
    limits.requestRate = 1000000;
    limits.requestBurst = 1000000;
    return limits;
}

}  // namespace

ServerThread::ServerThread(std::string token, const QString& threadName)
    : token_(std::move(token)) {
    std::promise<quint16> port;
    std::future<quint16> ready = port.get_future();
    thread_.reset(QThread::create([this, &port] { Run(port); }));
    if (!threadName.isEmpty()) {
        thread_->setObjectName(threadName);
    }
    thread_->start();
    port_ = ready.get();
}

ServerThread::~ServerThread() {
    thread_->quit();
    thread_->wait();
}

void ServerThread::Run(std::promise<quint16>& port) {
    // Destroyed in reverse order, so the server goes first: its callback uses objects, which was
    // given the address of ui.
    kv5::HeadlessUi ui;
    kv5::ObjectFactory objects([] { return kv5::EngineSettings(); }, &ui);
    kv5::RpcServer server([&](std::string_view progid) { return objects.Create(progid); },
                          kv5::ConnectionPolicy(token_, {}), BenchLimits());
    kv5::ListenEndpoint endpoint;
    endpoint.address = QHostAddress(QHostAddress::LocalHost);
    QString error;
    if (!server.Listen(endpoint, error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        // Needed on failure too: the constructor waits for this value and would otherwise block
        // forever.
        port.set_value(0);
        return;
    }
    port.set_value(server.Port());
    QEventLoop loop;  // left when the thread is told to quit
    loop.exec();
    server.Shutdown();
}

}  // namespace kv5::bench
