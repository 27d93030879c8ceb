#pragma once

#include <QString>
#include <QThread>

#include <future>
#include <memory>
#include <string>

namespace kv5::bench {

// The manager's side of a transport benchmark: the real object factory and automation
// server on a thread and event loop of their own, as in the manager, listening on a free
// loopback port. The request rate limit stays on, only too high to refuse the back-to-back
// calls of a benchmark, so that its cost is counted.
class ServerThread {
public:
    // threadName: how per-thread figures name the server's thread; empty: Qt's default.
    explicit ServerThread(std::string token, const QString& threadName = {});
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // The port it listens on; 0 when it could not listen.
    quint16 Port() const { return port_; }

private:
    void Run(std::promise<quint16>& port);

    std::string token_;
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
};

}  // namespace kv5::bench
